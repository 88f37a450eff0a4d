// A preload that pins the program's clock in whole seconds: time() answers the second named in
// CUBEWALK_PINNED_TIME ("YYYY-MM-DD HH:MM:SS", UTC) for as long as the program runs. The cubes
// are seeded from time(), so a program started under it shows the arrangement of that second
// however slowly it starts; every other clock (the toolkit's timers among them) runs as usual.
// libfaketime's "@" start would do the same only if the program read the clock within the first
// second of its run, which a busy machine or a run under valgrind does not promise.
#include <time.h>

#include <cstdlib>

namespace {

time_t PinnedSecond() {
  const char* text = std::getenv("CUBEWALK_PINNED_TIME");
  tm fields{};
  if (text == nullptr || strptime(text, "%Y-%m-%d %H:%M:%S", &fields) == nullptr) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
  }
  return timegm(&fields);
}

}  // namespace

// The C library's declaration names the parameter with a name reserved to it.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" time_t time(time_t* out) {
  static const time_t pinned = PinnedSecond();
  if (out != nullptr) {
    *out = pinned;
  }
  return pinned;
}

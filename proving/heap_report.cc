// A preload that reports the program's live heap: each SIGUSR1 appends one line to the file named
// in CUBEWALK_HEAP_REPORT, the bytes the allocator has handed out and not had back (mallinfo2's
// bytes in use in its arenas plus the blocks it mapped on their own). Resident size hides a small
// leak among the driver's pages for hours; this counts it from the first frame. The allocator's
// figures cannot be read safely inside a signal handler, so a thread of the library's own waits
// for the signal, which every other thread blocks (threads started later inherit the mask of the
// one that starts them).
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

sigset_t ReportSignal() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGUSR1);
  return set;
}

void* ReportOnSignal(void* /*unused*/) {
  const sigset_t set = ReportSignal();
  const char* path = std::getenv("CUBEWALK_HEAP_REPORT");
  for (;;) {
    int received = 0;
    if (sigwait(&set, &received) != 0 || path == nullptr) {
      continue;
    }
    const struct mallinfo2 heap = mallinfo2();
    char line[64];
    const int length = std::snprintf(line, sizeof line, "%zu\n", heap.uordblks + heap.hblkhd);
    const int file = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (file >= 0 && length > 0) {
      // One short write to a file opened for appending: the reader sees the whole line or none.
      [[maybe_unused]] const ssize_t written = write(file, line, static_cast<size_t>(length));
    }
    if (file >= 0) {
      close(file);
    }
  }
  return nullptr;
}

__attribute__((constructor)) void StartReporting() {
  const sigset_t set = ReportSignal();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  pthread_t thread;
  if (pthread_create(&thread, nullptr, ReportOnSignal, nullptr) == 0) {
    pthread_detach(thread);
  }
}

}  // namespace

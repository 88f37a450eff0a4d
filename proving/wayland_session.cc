/*
 * Runs sway as a child process and drives it through command-line tools, whose output is parsed
 * here. The constructor collects the NAME=VALUE lines that the compositor's script prints into
 * environment_, and every later tool is started with them, so nothing can be run before those
 * lines are in. Most methods build a command and hand it to Run, which blocks until the tool ends
 * and throws if it failed. FullscreenWatch instead keeps one pipeline running and parses again, at
 * each call, all that it has printed so far.
 */
#include "proving/wayland_session.h"

#include <sys/wait.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace proving {

namespace {

// Applies to each of the constructor's two waits separately: the compositor's answer, then the
// keyboard.
constexpr Seconds kStartLimit{30.0};
// What wtype, grim and swaymsg may take on a busy machine.
constexpr Seconds kToolLimit{20.0};
// A virtual keyboard that outlives every test: a day, in wtype's milliseconds.
constexpr char kKeyboardLifetime[] = "86400000";

// grim's binary PPM: "P6", width, height, 255, one white space, then the rows of RGB bytes.
Image ParsePpm(const std::string& bytes) {
  std::istringstream header(bytes);
  std::string magic;
  int maximum = 0;
  Image image;
  header >> magic >> image.width >> image.height >> maximum;
  if (!header || magic != "P6" || maximum != 255 || image.width <= 0 || image.height <= 0) {
    throw std::runtime_error("grim gave no picture: " + bytes.substr(0, 40));
  }
  // tellg() stands just after "255", and the one white space that follows is skipped by hand,
  // since a pixel byte may itself look like white space. For "P6\n1280 1024\n255\n" it is 16, so
  // the pixels start at byte 17.
  const auto start = static_cast<size_t>(header.tellg()) + 1;
  const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  if (bytes.size() < start + 3 * count) {
    throw std::runtime_error("grim's picture is cut short");
  }
  image.pixels.resize(count);
  for (size_t i = 0; i < count; ++i) {
    // Read as unsigned, since with a signed char a byte of 200 would come out as -56.
    const auto* rgb = reinterpret_cast<const unsigned char*>(bytes.data() + start + 3 * i);
    image.pixels[i] = Pixel{rgb[0], rgb[1], rgb[2]};
  }
  return image;
}

}  // namespace

HeadlessSway::HeadlessSway() {
  compositor_ = std::make_unique<Process>(std::vector<std::string>{CUBEWALK_HEADLESS_SWAY},
                                          std::vector<std::string>{});
  // The script prints three lines, NAME=VALUE, once sway answers.
  const auto lines = [this] {
    const std::string out = compositor_->Stdout();
    return std::count(out.begin(), out.end(), '\n');
  };
  // A script that exits early ends the wait at once rather than after the full limit. The lines
  // are then counted again, because the wait also succeeds when the process has ended with too
  // few.
  if (!WaitUntil([&] { return lines() >= 3 || !compositor_->Running(); }, kStartLimit) ||
      lines() < 3) {
    throw std::runtime_error("the headless sway did not answer: " + compositor_->Stderr());
  }
  std::istringstream out(compositor_->Stdout());
  std::string line;
  while (std::getline(out, line)) {
    environment_.push_back(line);
    if (line.rfind("WAYLAND_DISPLAY=", 0) == 0) {
      displayName_ = line.substr(line.find('=') + 1);
    }
  }
  // Needs the complete environment_, so it comes after the loop. wtype sleeps for the given time,
  // and its keyboard exists only as long as it runs.
  keyboard_ = std::make_unique<Process>(std::vector<std::string>{"wtype", "-s", kKeyboardLifetime},
                                        environment_);
  const bool keyboard = WaitUntil(
      [this] {
        // The raw JSON is searched with the quotes included, so a device name that merely contains
        // the word does not count. A failing swaymsg throws out of the wait.
        return Run({"swaymsg", "-t", "get_inputs", "-r"}).find("\"keyboard\"") != std::string::npos;
      },
      kStartLimit);
  if (!keyboard) {
    throw std::runtime_error("wtype's keyboard did not reach the seat: " + keyboard_->Stderr());
  }
}

std::vector<std::string> HeadlessSway::Environment(std::vector<std::string> more) const {
  more.insert(more.begin(), environment_.begin(), environment_.end());
  return more;
}

std::string HeadlessSway::Run(const std::vector<std::string>& command) const {
  Process tool(command, environment_);
  // A tool that was killed by a signal has no exit status, so WIFEXITED is asked before
  // WEXITSTATUS.
  if (!tool.WaitForExit(kToolLimit) || !WIFEXITED(tool.status()) ||
      WEXITSTATUS(tool.status()) != 0) {
    throw std::runtime_error(command.front() + " failed: " + tool.Stderr());
  }
  return tool.Stdout();
}

// One line from jq: x, y, width, height, fullscreen mode, focus, visibility, app id, then the
// title.
bool HeadlessSway::FindWindow(pid_t pid, SwayWindow* window) const {
  // The filter reaches sh as $0, an argument of its own, so the shell does not parse the quotes
  // and parentheses in it. The title comes last because it may contain spaces.
  const std::string filter =
      ".. | objects | select(.pid? == " + std::to_string(pid) +
      ") | \"\\(.rect.x) \\(.rect.y) \\(.rect.width) \\(.rect.height) \\(.fullscreen_mode) "
      "\\(.focused) \\(.visible) \\(.app_id) \\(.name)\"";
  std::istringstream found(Run({"sh", "-c", "swaymsg -t get_tree -r | jq -r \"$0\"", filter}));
  int fullscreenMode = 0;
  std::string focused;
  std::string visible;
  SwayWindow seen;
  // No output means no window: the first extraction fails and *window stays as it was. Only the
  // first line is read, so the first match in the tree counts.
  if (!(found >> seen.x >> seen.y >> seen.width >> seen.height >> fullscreenMode >> focused >>
        visible >> seen.appId)) {
    return false;
  }
  std::getline(found, seen.title);
  // What is left of the line still starts with the separating space: " Cube" becomes "Cube". The
  // test for empty is needed because substr(1) throws on an empty string.
  seen.title = seen.title.empty() ? "" : seen.title.substr(1);
  seen.fullscreen = fullscreenMode != 0;
  seen.focused = focused == "true";
  seen.visible = visible == "true";
  *window = seen;
  return true;
}

Image HeadlessSway::Capture(const SwayWindow& window) const {
  // grim takes its region as "X,Y WxH", for example "0,0 1280x1024".
  const std::string rectangle = std::to_string(window.x) + "," + std::to_string(window.y) + " " +
                                std::to_string(window.width) + "x" + std::to_string(window.height);
  return ParsePpm(Run({"grim", "-t", "ppm", "-g", rectangle, "-"}));
}

int HeadlessSway::WaitForPicture(pid_t pid, const Image& expected, Seconds limit) const {
  // Starts with every pixel counted as apart, so a window that is never found gives 1310720 for a
  // 1280x1024 picture and not 0. If the window goes away later, the count of the last capture
  // stands.
  int apart = expected.width * expected.height;
  WaitUntil(
      [&] {
        SwayWindow window;
        if (FindWindow(pid, &window)) {
          apart = CountDifferent(Capture(window), expected, kLevels);
        }
        return apart == 0;
      },
      limit);
  return apart;
}

void HeadlessSway::Type(const std::vector<std::string>& arguments) const {
  std::vector<std::string> command = {"wtype"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  Run(command);
}

// Returns when swaymsg does, without waiting for the window to go; a caller that needs it gone
// must wait for that itself.
void HeadlessSway::Close(pid_t pid) const {
  Run({"swaymsg", "[pid=" + std::to_string(pid) + "]", "kill"});
}

void HeadlessSway::ShowWorkspace(const std::string& name) const {
  Run({"swaymsg", "workspace", name});
}

void HeadlessSway::Stop() {
  // The keyboard's process is a client of the compositor, so it is ended first, while the
  // compositor still runs.
  keyboard_.reset();
  compositor_->Stop();
}

// swaymsg prints each event, one after the other (it prints nothing on subscribing); jq keeps the
// fullscreen changes, as "PID MODE", and prints each as it comes. Subscribed to ticks as well,
// sway sends one tick at once, and its line says that the subscription holds.
FullscreenWatch::FullscreenWatch(const HeadlessSway& sway)
    : watch_({"sh", "-c",
              "swaymsg -m -r -t subscribe '[\"window\", \"tick\"]' | jq --unbuffered -r "
              "'if .first then \"subscribed\" elif .change == \"fullscreen_mode\" then "
              "\"\\(.container.pid) \\(.container.fullscreen_mode)\" else empty end'"},
             sway.environment_) {
  // Waits for the first line to be complete: a change made before the subscription holds would not
  // be reported.
  if (!WaitUntil([this] { return watch_.Stdout().rfind("subscribed\n", 0) == 0; }, kToolLimit)) {
    throw std::runtime_error("sway took no subscription: " + watch_.Stderr());
  }
}

// Skips the "subscribed" line, then reads pairs. With "subscribed", "42 1", "7 1", "42 0" printed,
// Changes(42) gives true, false.
std::vector<bool> FullscreenWatch::Changes(pid_t pid) const {
  std::istringstream lines(watch_.Stdout());
  std::string subscribed;
  std::getline(lines, subscribed);
  std::vector<bool> changes;
  pid_t changed = 0;
  int mode = 0;
  while (lines >> changed >> mode) {
    if (changed == pid) {
      changes.push_back(mode != 0);
    }
  }
  return changes;
}

}  // namespace proving

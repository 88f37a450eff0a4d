// A private headless sway for the tests of the Wayland program (wayland/headless-sway, the same
// compositor ./run --wayland starts), and what a test does there: the environment that reaches
// it, a window as sway's tree shows it, the window's picture (grim) and keys typed through a
// virtual keyboard (wtype).
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "proving/pictures.h"
#include "proving/process.h"

namespace proving {

// A window as sway's tree shows it.
struct SwayWindow {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool fullscreen = false;
  bool focused = false;
  bool visible = false;  // on a workspace that an output shows

  std::string appId;
  std::string title;
};

class HeadlessSway {
 public:
  // Started and answering; throws, with what it printed, when it does not answer within 30 s.
  HeadlessSway();
  HeadlessSway(const HeadlessSway&) = delete;
  HeadlessSway& operator=(const HeadlessSway&) = delete;

  // The environment that reaches this compositor (XDG_RUNTIME_DIR, WAYLAND_DISPLAY, SWAYSOCK),
  // with `more` added.
  std::vector<std::string> Environment(std::vector<std::string> more = {}) const;
  // Its display's name ("wayland-N"), as WAYLAND_DISPLAY gives it.
  const std::string& displayName() const { return displayName_; }
  // The window of the process `pid`; false when sway shows none.
  bool FindWindow(pid_t pid, SwayWindow* window) const;
  // The picture of the output where that window is.
  Image Capture(const SwayWindow& window) const;
  // Waits until the window of `pid` shows `expected` (no pixel more than kLevels apart) and
  // returns the count of pixels apart at the last look: 0 when it came in time.
  int WaitForPicture(pid_t pid, const Image& expected, Seconds limit = kSettleLimit) const;
  // Presses and releases keys with wtype (its arguments: "-k", "F11" or text) and waits for it.
  // The seat has a keyboard all along (see KeepKeyboard), so the keys reach a client that has
  // its keyboard already.
  void Type(const std::vector<std::string>& arguments) const;
  // Asks sway to close the window of `pid`, as its close binding does.
  void Close(pid_t pid) const;
  // Switches the output to the workspace `name`, as a user's binding does: the windows of the
  // workspace it showed are hidden, those of `name` shown, and the focus goes with them.
  void ShowWorkspace(const std::string& name) const;
  // Ends sway now.
  void Stop();

 private:
  // Runs a command against the compositor to its end and returns its standard output; throws
  // when it fails.
  std::string Run(const std::vector<std::string>& command) const;

  friend class FullscreenWatch;

  std::unique_ptr<Process> compositor_;
  // A virtual keyboard kept on the seat from the start: a headless seat has no keyboard until one
  // is made, and a client binds its keyboard only when it sees one, so keys from a keyboard made
  // for them alone would arrive before the client listens and be lost. Clients started later
  // find this one and listen from the start.
  std::unique_ptr<Process> keyboard_;
  std::vector<std::string> environment_;
  std::string displayName_;
};

// What sway says each time a window goes into or out of fullscreen, from when the watch is made:
// its events, which a look at the window tree now and then could miss between two looks.
class FullscreenWatch {
 public:
  // Subscribed and listening; throws when sway does not take the subscription within 20 s.
  explicit FullscreenWatch(const HeadlessSway& sway);
  // The changes of the window of `pid` so far, in order: true into fullscreen, false out of it.
  std::vector<bool> Changes(pid_t pid) const;

 private:
  Process watch_;
};

}  // namespace proving

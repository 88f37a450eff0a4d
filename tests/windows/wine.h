// Running the cross-built cubewalk.exe under Wine on a private X display, for the Windows tests
// and the Windows measurements: the command, its environment, finding its window, and ending Wine.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "proving/process.h"
#include "proving/x_session.h"

namespace proving {

// Wine, with the prefix given to the tests (windows/wine-run), running the .exe with the arguments.
std::vector<std::string> WindowsCommand(const std::vector<std::string>& arguments = {});
// The display, the prefix, and a TMPDIR: Wine keeps its server's socket in a folder it makes under
// TMPDIR and leaves there, so it gets a temporary folder of the caller's own.
std::vector<std::string> WineEnvironment(const VirtualDisplay& display, const TempFolder& temp);
// Ends every process of the prefix (the program, and the server and services Wine starts beside
// it, which are in no process group of the caller's) and waits until they are gone.
void EndWine(const TempFolder& temp);
// The program's windows: Wine's X11 driver gives them the class of the .exe. Besides the
// program's, Wine maps 1 by 1 windows of that class (an input method window), which are left out.
// At any depth, since under a window manager the window sits in a frame.
std::vector<Window> WineWindows(Display* display);
// Where the program draws: Wine gives GL a child window of the program's window, and the frames
// presented there are what the server's damage reports count.
Window DrawnChild(Display* display, Window window);
// The pid of the Wine process that runs the .exe itself (not cmd, nor Wine's services), or -1.
pid_t WindowsProgramPid();
// Every process running in the prefix: the program, the cmd that starts it, the server and the
// services Wine starts beside them.
std::vector<pid_t> WinePids();

}  // namespace proving

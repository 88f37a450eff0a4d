// Where freeglut's messages go on Windows. cubewalk.exe is a GUI program, so a double-click opens
// no console beside the window; what the toolkit says must still reach the user. A fatal error (a
// bad command line, no OpenGL) goes to the standard error the program was given (a redirection),
// else to the console of the prompt that started it, else into a message box, so that a
// double-click never fails silently; the program then ends with status 1, as freeglut itself would.
// A warning goes to the same places but never into a box: with no console it goes to the
// debugger's output. The handlers are installed before main, so they are in place for glutInit.
#include <GL/freeglut.h>
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// freeglut's message, and the line freeglut itself would print: "freeglut (PROGRAM): message",
// PROGRAM being argv[0]. Fixed buffers: the program's own strings would pull the C++ library's
// into the .exe for one line.
struct ToolkitMessage {
  char message[1024];
  char line[2048];
};

void Format(ToolkitMessage& out, const char* format, va_list arguments) {
  std::vsnprintf(out.message, sizeof out.message, format, arguments);
  const char* program = __argv != nullptr && __argv[0] != nullptr ? __argv[0] : "cubewalk";
  std::snprintf(out.line, sizeof out.line, "freeglut (%s): %s\r\n", program, out.message);
}

bool WriteAll(HANDLE handle, const char* text) {
  const DWORD size = static_cast<DWORD>(std::strlen(text));
  DWORD written = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         WriteFile(handle, text, size, &written, nullptr) && written == size;
}

// The console of the process that started this one (a prompt), attached on first use; null when
// there is none, as after a double-click.
HANDLE ParentConsole() {
  static const HANDLE console = [] {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
      return HANDLE{nullptr};
    }
    return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
  }();
  return console;
}

// Writes the line where a user at a prompt sees it; false if there is no such place.
bool Print(const char* line) {
  return WriteAll(GetStdHandle(STD_ERROR_HANDLE), line) || WriteAll(ParentConsole(), line);
}

// In the box, under the program's name, the message alone: the program's path would say nothing
// to someone who double-clicked it.
void ErrorCallback(const char* format, va_list arguments) {
  ToolkitMessage toolkit;
  Format(toolkit, format, arguments);
  if (!Print(toolkit.line)) {
    MessageBoxA(nullptr, toolkit.message, "cubewalk", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  }
  glutExit();
  std::exit(1);
}

void WarningCallback(const char* format, va_list arguments) {
  ToolkitMessage toolkit;
  Format(toolkit, format, arguments);
  if (!Print(toolkit.line)) {
    OutputDebugStringA(toolkit.line);
  }
}

const bool g_messageHandlersInstalled = [] {
  glutInitErrorFunc(ErrorCallback);
  glutInitWarningFunc(WarningCallback);
  return true;
}();

}  // namespace

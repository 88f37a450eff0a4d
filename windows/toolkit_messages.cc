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
#include <string>

namespace {

std::string Message(const char* format, va_list arguments) {
  char message[1024];
  std::vsnprintf(message, sizeof message, format, arguments);
  return message;
}

// The line freeglut itself would print: "freeglut (PROGRAM): message", PROGRAM being argv[0].
std::string ToolkitLine(const std::string& message) {
  const char* program = __argv != nullptr && __argv[0] != nullptr ? __argv[0] : "cubewalk";
  return std::string("freeglut (") + program + "): " + message;
}

bool WriteAll(HANDLE handle, const std::string& text) {
  DWORD written = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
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

// Writes the line, with a Windows line end, where a user at a prompt sees it; false if there is no
// such place.
bool Print(const std::string& line) {
  const std::string text = line + "\r\n";
  return WriteAll(GetStdHandle(STD_ERROR_HANDLE), text) || WriteAll(ParentConsole(), text);
}

// In the box, under the program's name, the message alone: the program's path would say nothing
// to someone who double-clicked it.
void ErrorCallback(const char* format, va_list arguments) {
  const std::string message = Message(format, arguments);
  if (!Print(ToolkitLine(message))) {
    MessageBoxA(nullptr, message.c_str(), "cubewalk", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  }
  glutExit();
  std::exit(1);
}

void WarningCallback(const char* format, va_list arguments) {
  const std::string line = ToolkitLine(Message(format, arguments));
  if (!Print(line)) {
    OutputDebugStringA((line + "\n").c_str());
  }
}

const bool g_messageHandlersInstalled = [] {
  glutInitErrorFunc(ErrorCallback);
  glutInitWarningFunc(WarningCallback);
  return true;
}();

}  // namespace

// A recording stand-in for the GL, GLU and GLUT functions the program calls. Linked in place of
// the real libraries, it writes each call with its arguments as text: floats with 9 significant
// digits and doubles with 17, enough to tell any two values apart, so comparing the text compares
// the numbers exactly.
#pragma once

#include <GL/glut.h>

#include <map>
#include <string>
#include <vector>

namespace recording_gl {

std::string Arg(int value);
std::string Arg(unsigned int value);
std::string Arg(float value);
std::string Arg(double value);
std::string Arg(const char* text);
std::string Arg(const void* pointer);
template <typename R, typename... A>
std::string Arg(R (*function)(A...)) {
  return Arg(reinterpret_cast<const void*>(function));
}

// One call as the double writes it, e.g. Call("glTranslatef", 0.0f, -0.3f, 0.0f).
template <typename... Args>
std::string Call(const char* name, Args... args) {
  std::string text;
  ((text += ", " + Arg(args)), ...);
  return std::string(name) + "(" + (text.empty() ? text : text.substr(2)) + ")";
}

// Every call since the last Reset, in order.
std::vector<std::string>& Calls();
// Whether calls are written to Calls() (from Reset on); with it false the stand-in allocates
// nothing, so that a test can count the program's own allocations.
bool& Recording();

// What the program registered with the toolkit.
struct Registered {
  void (*display)() = nullptr;
  void (*reshape)(int, int) = nullptr;
  void (*keyboard)(unsigned char, int, int) = nullptr;
  void (*special)(int, int, int) = nullptr;
  void (*mouse)(int, int, int, int) = nullptr;
  void (*motion)(int, int) = nullptr;
  void (*passiveMotion)(int, int) = nullptr;
  void (*timer)(int) = nullptr;
  int timerValue = 0;
};
Registered& Callbacks();

// The answers glutGet gives, by query; a query not listed answers 0.
std::map<GLenum, int>& GlutGetAnswers();

// Forgets the calls, the registrations and the glutGet answers.
void Reset();

}  // namespace recording_gl

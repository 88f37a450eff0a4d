// Counting the real program's instructions under callgrind, to see what share of each frame runs
// in its own code and where the rest goes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace bench {

// Instruction counts of one callgrind dump, by object and by function.
struct Dump {
  double total = 0.0;
  double frames = 0.0;  // calls of glutSwapBuffers
  std::map<std::string, double> byObject;
  std::map<std::string, double> byFunction;  // "object\tfunction"
};

// Runs `program` under callgrind on `display` until its first frames are drawn and its first
// shaders compiled, then returns the counts of `intervals` stretches of `intervalSeconds` each.
// The dumps are left in `workDir`.
std::vector<Dump> CountInstructions(const e2e::VirtualDisplay& display, const std::string& program,
                                    const std::string& workDir, int intervals,
                                    double intervalSeconds);

}  // namespace bench

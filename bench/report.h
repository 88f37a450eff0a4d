// What the measuring programs share around their figures: the command line they take and the
// Markdown table they print, a row per figure.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/launch.h"

namespace bench {

// Pauses between the measured stretches of a run. Both wait out transients, not a condition: the
// window (or fullscreen) is there already when they start, and what they let pass is the first
// frames' one-time work (start-up, buffers made anew at the new size), which a figure of steady
// frames must not include and which ends at no moment a program or compositor reports.
// From exec to the first measured frame.
constexpr Seconds kSettle{1.5};
// From the compositor's or window manager's word that the window is fullscreen to its first
// measured frame there.
constexpr Seconds kAfterFullscreen{0.5};

struct Options {
  int runs = 5;
  int starts = 15;
  double seconds = 3.0;
  std::string workDir;
};

// When peak memory is read, after exec: the same moment in every program a run measures, once its
// window's stretch is over.
inline Seconds RssAt(const Options& options) { return kSettle + Seconds{options.seconds}; }

// --work-dir DIR [--runs N] [--starts N] [--seconds S]; prints what is wrong and gives nothing
// when the command line is not that.
std::optional<Options> ParseOptions(int argc, char** argv);

// A measuring program's main: its options from the command line, then `measure`, which measures
// and prints. Returns the program's exit status: 2 for a bad command line, 1 when measuring
// failed (said on standard error).
int MeasureAndPrint(int argc, char** argv, const std::function<void(const Options&)>& measure);

// A row of the table: the figure, the program's value, what stands beside it, their ratio and
// the aim.
struct Row {
  std::string figure;
  std::string value;
  std::string beside;
  std::string ratio;
  std::string aim;
};

template <typename... Values>
std::string Format(const char* format, Values... values) {
  char text[160];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// One start of the program and one of a peer beside it, one right after the other.
struct StartPair {
  StartUp program;
  StartUp peer;
};

// The three points of start-up beside the peer called `peer`, medians of the pairs; `aim` is the
// aim for the last, the first frame shown, where start-up ends in every figure of the bench.
std::vector<Row> StartUpRows(const std::vector<StartPair>& starts, const char* peer,
                             const char* aim);

// The table with `program` heading its column of values.
void PrintRows(const char* program, const std::vector<Row>& rows);

}  // namespace bench

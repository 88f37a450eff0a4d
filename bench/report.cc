/*
 * Turns a command line into options, runs a caller's measurement with them, and formats recorded
 * starts and finished rows as a Markdown table. MeasureAndPrint calls the measurement only once
 * the options have parsed; the measurement in turn passes its pairs to StartUpRows and its rows to
 * PrintRows. The table goes to standard output and complaints to standard error, so the table can
 * be redirected alone.
 */
#include "bench/report.h"

#include <exception>

#include "bench/figures.h"
#include "bench/median.h"

namespace bench {

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--runs") {
      options.runs = std::stoi(value);
    } else if (name == "--starts") {
      options.starts = std::stoi(value);
    } else if (name == "--seconds") {
      options.seconds = std::stod(value);
    } else if (name == "--work-dir") {
      options.workDir = value;
    } else {
      std::fprintf(stderr, "cubewalk bench: unknown option %s\n", name.c_str());
      return std::nullopt;
    }
  }
  // Zero runs or starts would leave Median an empty list, on which it throws, so both counts must
  // be at least 1.
  if (options.workDir.empty() || options.runs < 1 || options.starts < 1) {
    std::fprintf(stderr, "usage: %s --work-dir DIR [--runs N] [--starts N] [--seconds S]\n",
                 argv[0]);
    return std::nullopt;
  }
  return options;
}

int MeasureAndPrint(int argc, char** argv, const std::function<void(const Options&)>& measure) {
  const std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    return 2;
  }
  try {
    measure(*options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "cubewalk bench: %s\n", error.what());
    return 1;
  }
  return 0;
}

namespace {

// Three points of start-up, from exec.
struct StartPoint {
  const char* figure;
  // A member pointer lets one loop read the same point from both programs of a pair.
  double StartUp::*milliseconds;
};
constexpr StartPoint kStartPoints[] = {
    {"start-up, start to libraries loaded", &StartUp::loadedMs},
    {"start-up, start to first frame begun (glClear)", &StartUp::firstClearMs},
    {kStartUpFigure, &StartUp::shownMs},
};

}  // namespace

std::vector<Row> StartUpRows(const std::vector<StartPair>& starts, const char* peer,
                             const char* aim) {
  std::vector<Row> rows;
  // A ratio beside the peer is the median of the pairs' ratios, not the ratio of the medians.
  for (const StartPoint& point : kStartPoints) {
    // For pairs 10/20, 20/10 and 60/30 ms the ratios are 0.5, 2 and 2, so the row shows 2.00,
    // though both medians are 20 ms.
    const auto program = [&](const StartPair& p) { return p.program.*point.milliseconds; };
    const auto beside = [&](const StartPair& p) { return p.peer.*point.milliseconds; };
    // The aim is chosen by comparing pointers, not text, so the table above must hold
    // kStartUpFigure itself.
    rows.push_back(
        {point.figure, Format("%.1f ms", MedianOf(starts, program)),
         Format("%s %.1f ms", peer, MedianOf(starts, beside)),
         Format("%.2f",
                MedianOf(starts, [&](const StartPair& p) { return program(p) / beside(p); })),
         point.figure == kStartUpFigure ? aim : ""});
  }
  return rows;
}

void PrintRows(const char* program, const std::vector<Row>& rows) {
  std::printf("| figure | %s | beside it | ratio | aim |\n|---|---|---|---|---|\n", program);
  for (const Row& row : rows) {
    // Cells are not escaped: a | inside one would shift the columns.
    std::printf("| %s | %s | %s | %s | %s |\n", row.figure.c_str(), row.value.c_str(),
                row.beside.c_str(), row.ratio.c_str(), row.aim.c_str());
  }
}

}  // namespace bench

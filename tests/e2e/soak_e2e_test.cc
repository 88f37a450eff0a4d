// A minute of frames with no input: the program keeps drawing the same picture at a steady pace
// and its resident memory stays flat once it has warmed up; and its live heap does not grow with
// the frames it draws.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "proving/pictures.h"
#include "proving/process.h"
#include "proving/program.h"
#include "proving/x_session.h"

namespace proving {
namespace {

// Frames drawn before memory is read, so that the driver's caches have filled.
constexpr long kWarmUpFrames = 500;
constexpr int kSlices = 6;
constexpr Seconds kSlice{10.0};
constexpr Seconds kSample{0.1};
constexpr long kAllowedGrowthKiB = 1024;
// A stalled or dying timer chain shows as a slice with far fewer frames than the others; a busy
// machine slows every slice alike, so slices are compared with each other, not with a rate.
constexpr long kBusiestToFewest = 10;

TEST(Soak, AMinuteOfFramesKeepsMemoryFlatAndFramesSteady) {
  VirtualDisplay display;
  ProgramRun program(display);
  const Window window = program.WaitForWindow();
  ASSERT_NE(window, 0u) << program.Describe();
  FrameCounter frames(display.name(), window);

  ASSERT_TRUE(WaitUntil([&] { return frames.Frames() >= kWarmUpFrames; }, Seconds{120.0}))
      << frames.Frames() << " frames";
  const Image first = CaptureSteady(display.x(), window);
  // Resident memory moves up and down by a few hundred KiB from frame to frame, and the allocator
  // gives memory back and takes it again in steps of half a MiB, which moves the floor alone
  // (seen: the floor up by 1032 KiB in a minute while the ceiling fell). A leak raises the floor
  // and the ceiling alike, so each slice keeps its lowest and its highest reading, and memory has
  // grown only where both have.
  std::vector<long> lowestPerSlice;
  std::vector<long> highestPerSlice;
  std::vector<long> framesPerSlice;
  long counted = frames.Frames();
  for (int slice = 0; slice < kSlices; ++slice) {
    const Clock::time_point end = DeadlineIn(kSlice);
    long lowestKiB = std::numeric_limits<long>::max();
    long highestKiB = 0;
    while (Clock::now() < end) {
      Sleep(kSample);
      const long kib = StatusKiB(program.pid(), "VmRSS");
      lowestKiB = std::min(lowestKiB, kib);
      highestKiB = std::max(highestKiB, kib);
      frames.Frames();  // reads the reports as they come, so none pile up at the server
    }
    const long now = frames.Frames();
    framesPerSlice.push_back(now - counted);
    counted = now;
    lowestPerSlice.push_back(lowestKiB);
    highestPerSlice.push_back(highestKiB);
  }
  const Image last = Capture(display.x(), window);

  const auto print = [](const char* what, const std::vector<long>& values) {
    std::cout << what << " per " << kSlice.count() << " s:";
    for (long value : values) {
      std::cout << " " << value;
    }
    std::cout << "\n";
  };
  print("resident KiB, lowest", lowestPerSlice);
  print("resident KiB, highest", highestPerSlice);
  print("frames", framesPerSlice);

  ASSERT_TRUE(program.Running());
  ASSERT_GT(lowestPerSlice.front(), 0);
  const long floorGrowth = lowestPerSlice.back() - lowestPerSlice.front();
  const long ceilingGrowth = highestPerSlice.back() - highestPerSlice.front();
  EXPECT_LE(std::min(floorGrowth, ceilingGrowth), kAllowedGrowthKiB)
      << "the floor grew by " << floorGrowth << " KiB and the ceiling by " << ceilingGrowth;
  const long busiest = *std::max_element(framesPerSlice.begin(), framesPerSlice.end());
  for (long count : framesPerSlice) {
    EXPECT_GT(count, 0);
    EXPECT_GE(count * kBusiestToFewest, busiest);
  }
  EXPECT_EQ(CountDifferent(first, last, 0), 0);
  EXPECT_EQ(program.StopQuietly(), "");
}

// The program's live heap, in bytes, as the preload reports it (proving/heap_report.cc): a signal,
// then the line it adds to its file.
class HeapReader {
 public:
  HeapReader(const std::string& path, pid_t pid) : path_(path), pid_(pid) {}

  // One reading; -1 if none came.
  long Read() {
    const size_t before = Lines().size();
    kill(pid_, SIGUSR1);
    std::vector<long> lines;
    if (!WaitUntil(
            [&] {
              lines = Lines();
              return lines.size() > before;
            },
            kSettleLimit)) {
      return -1;
    }
    return lines.back();
  }

 private:
  std::vector<long> Lines() const {
    std::istringstream text(ReadFile(path_));
    std::vector<long> lines;
    long value = 0;
    while (text >> value) {
      lines.push_back(value);
    }
    return lines;
  }

  std::string path_;
  pid_t pid_;
};

// The heap is read after the warm-up, after a run of frames three times as long, and after one
// twice as long as that (and a warm-up more, for the frames drawn before the counting began). A
// leak grows the heap in both spans: by 24 bytes a frame, a malloc a frame adds 24 000 bytes to
// the first, and a cache that only grows and doubles its room when full at least 12 000, since by
// the end of a span its contents outgrow twice the room they could have had at its start. What
// the driver and the toolkit allocate once lands in one span (seen in 20 runs beside a busy loop:
// one span grew by 852 256 bytes, two by 8128, the others by 1072 or less), so the heap has grown
// only where both spans grew by more than a third of the least a leak adds.
constexpr long kRunFrames = 3 * kWarmUpFrames;
constexpr long kAllowedHeapGrowth = 24 * kWarmUpFrames / 3;
// Readings a frame apart at each point, of which the median counts: the driver frees and makes
// again a buffer of about a MiB within some frames (seen: one reading in 40 lower by that much).
constexpr int kReadings = 9;

TEST(Soak, TheLiveHeapDoesNotGrowWithTheFrames) {
  VirtualDisplay display;
  const TempFolder folder;
  const std::string report = folder.path() + "/heap";
  std::vector<std::string> environment = PinnedTimeEnvironment(kPinnedSecond);
  for (std::string& entry : environment) {
    if (entry.rfind("LD_PRELOAD=", 0) == 0) {
      entry += std::string(" ") + CUBEWALK_HEAP_REPORT_PRELOAD;
    }
  }
  environment.push_back("CUBEWALK_HEAP_REPORT=" + report);
  Process program(ProgramCommand(), DisplayEnvironment(display, environment));
  const Window window = WaitForClientWindow(display.x(), kStartLimit);
  ASSERT_NE(window, 0u) << program.Stderr();
  FrameCounter frames(display.name(), window);
  HeapReader heap(report, program.pid());

  const auto medianAfter = [&](long frameCount) {
    std::vector<long> readings;
    for (int reading = 0; reading < kReadings; ++reading) {
      const long target = frameCount + reading;
      EXPECT_TRUE(WaitUntil([&] { return frames.Frames() >= target; }, Seconds{120.0}))
          << frames.Frames() << " frames";
      readings.push_back(heap.Read());
      EXPECT_GT(readings.back(), 0) << "no reading of the heap";
    }
    std::nth_element(readings.begin(), readings.begin() + kReadings / 2, readings.end());
    return readings[kReadings / 2];
  };
  const long warm = medianAfter(kWarmUpFrames);
  const long once = medianAfter(kRunFrames);
  const long twice = medianAfter(2 * kRunFrames + kWarmUpFrames);
  std::cout << "live heap after " << kWarmUpFrames << ", " << kRunFrames << " and "
            << 2 * kRunFrames + kWarmUpFrames << " frames: " << warm << ", " << once << ", "
            << twice << " bytes\n";
  ASSERT_TRUE(program.Running());
  EXPECT_LE(std::min(once - warm, twice - once), kAllowedHeapGrowth)
      << "the heap grew by " << once - warm << " bytes from frame " << kWarmUpFrames << " to "
      << kRunFrames << " and by " << twice - once << " from there to "
      << 2 * kRunFrames + kWarmUpFrames;
  program.Signal(SIGTERM);
  EXPECT_TRUE(program.WaitForExit(kSettleLimit));
}

}  // namespace
}  // namespace proving

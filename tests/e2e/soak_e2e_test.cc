// A minute of frames with no input: the program keeps drawing the same picture at a steady pace
// and its resident memory stays flat once it has warmed up.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <limits>
#include <memory>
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

}  // namespace
}  // namespace proving

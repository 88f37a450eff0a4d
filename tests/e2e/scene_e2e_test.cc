// The real program on a private Xvfb: its window, its picture, and what does not change it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "proving/pictures.h"
#include "proving/program.h"
#include "proving/x_session.h"

namespace proving {
namespace {

// The fog a pixel row of the floor must show: exponential fog of density 0.1 over the eye
// distance to the floor 0.3 below the eye, seen through a 45 degree vertical field of view,
// blending white into the grey 0.5.
double FloorLevel(int row, int height) {
  const double ndcY = 1.0 - 2.0 * (row + 0.5) / height;
  const double distance = 0.3 / (-ndcY * std::tan(22.5 * M_PI / 180.0));
  const double fog = std::exp(-0.1 * distance);
  return 255.0 * fog + 127.5 * (1.0 - fog);
}

// The most common grey level in a row, and how many pixels of the row have it (within one level).
std::pair<int, int> CommonGrey(const Image& image, int row) {
  std::map<int, int> counts;
  for (int x = 0; x < image.width; ++x) {
    const Pixel& p = image.At(x, row);
    if (std::abs(p.r - p.g) <= 1 && std::abs(p.g - p.b) <= 1) {
      ++counts[p.g];
    }
  }
  std::pair<int, int> best{-1, 0};
  for (const auto& [level, count] : counts) {
    const int around = count + (counts.count(level - 1) ? counts[level - 1] : 0) +
                       (counts.count(level + 1) ? counts[level + 1] : 0);
    if (around > best.second) {
      best = {level, around};
    }
  }
  return best;
}

int CountColoured(const Image& image) {
  return static_cast<int>(std::count_if(image.pixels.begin(), image.pixels.end(), Coloured));
}

class OnScreen : public ::testing::Test {
 protected:
  // Starts the program; with `second` its clock starts there.
  Window Start(const std::string& second = "") {
    program = std::make_unique<ProgramRun>(display, std::vector<std::string>{}, second);
    const Window window = program->WaitForWindow();
    EXPECT_NE(window, 0u) << program->Describe();
    return window;
  }

  // Ends the program by its pid; by then it must still run and have printed nothing.
  void Stop() { ASSERT_EQ(program->StopQuietly(), ""); }

  void TearDown() override {
    if (program != nullptr && program->Running()) {
      Stop();
    }
  }

  VirtualDisplay display;
  std::unique_ptr<ProgramRun> program;
};

TEST_F(OnScreen, OpensOneWindowOf640By480At100WithAnEmptyTitle) {
  const Window window = Start();
  ASSERT_NE(window, 0u);
  EXPECT_EQ(ClientWindows(display.x()).size(), 1u);
  EXPECT_EQ(PlacementOf(display.x(), window), (Placement{100, 100, 640, 480}));
  bool present = false;
  EXPECT_EQ(WindowName(display.x(), window, &present), "");
  EXPECT_TRUE(present);
}

TEST_F(OnScreen, ShowsGreyFogAboveAndTheFloorFadingBelow) {
  const Window window = Start(kPinnedSecond);
  ASSERT_NE(window, 0u);
  const Image image = CaptureSteady(display.x(), window);
  ASSERT_EQ(image.width, 640);

  // Cubes cover parts of each row; a quarter of the row left open is enough to read the level.
  for (int row = 0; row < 240; row += 30) {
    const auto [level, count] = CommonGrey(image, row);
    EXPECT_NEAR(level, 128, kLevels) << "row " << row;
    EXPECT_GT(count, image.width / 4) << "row " << row;
  }
  // From the horizon (row 240) to the viewer's feet, the floor follows the exponential fog.
  for (int row = 250; row < 480; row += 10) {
    const auto [level, count] = CommonGrey(image, row);
    EXPECT_NEAR(level, FloorLevel(row, 480), kLevels) << "row " << row;
    EXPECT_GT(count, image.width / 6) << "row " << row;
  }
  EXPECT_NEAR(CommonGrey(image, 479).first, 246, kLevels);
  EXPECT_GT(CountColoured(image), 2000) << "no coloured cubes";
}

TEST_F(OnScreen, SameSecondGivesTheSamePictureAnotherSecondAnother) {
  const auto picture = [this](const char* second) {
    const Window window = Start(second);
    Image image = CaptureSteady(display.x(), window);
    Stop();
    program.reset();
    return image;
  };
  const Image first = picture("2026-01-01 00:00:00");
  const Image again = picture("2026-01-01 00:00:00");
  const Image other = picture("2026-01-01 00:00:01");
  ASSERT_EQ(first.width, 640);
  EXPECT_EQ(CountDifferent(first, again, kLevels), 0);
  EXPECT_GT(CountDifferent(first, other, kLevels), 640 * 480 / 20);
}

TEST_F(OnScreen, ClicksAndDragsChangeNoPixel) {
  const Window window = Start();
  ASSERT_NE(window, 0u);
  const Image before = CaptureSteady(display.x(), window);
  PointInto(display.x(), window);
  for (unsigned int button : {1u, 2u, 3u, 4u, 5u}) {
    PressButton(display.x(), button, true);
    PressButton(display.x(), button, false);
  }
  PressButton(display.x(), 1, true);
  for (int step = 0; step < 20; ++step) {
    MovePointer(display.x(), 150 + step * 20, 150 + step * 10);
    Sleep(Seconds{0.01});
  }
  PressButton(display.x(), 1, false);
  MovePointer(display.x(), 420, 300);
  EXPECT_EQ(CountDifferent(before, CaptureSteady(display.x(), window), 0), 0);
}

TEST_F(OnScreen, AResizeKeepsTheScaleAndFillsTheNewWidth) {
  const Window window = Start(kPinnedSecond);
  ASSERT_NE(window, 0u);
  const Image narrow = CaptureSteady(display.x(), window);
  XResizeWindow(display.x(), window, 960, 480);
  ASSERT_TRUE(
      WaitUntil([&] { return PlacementOf(display.x(), window).width == 960; }, kSettleLimit));
  const Image wide = CaptureSteady(display.x(), window);
  ASSERT_EQ(wide.width, 960);

  // The vertical field of view is fixed, so a wider window shows more at the sides and the same
  // picture in its middle: a stretched 4:3 projection would not match.
  Image middle;
  middle.width = 640;
  middle.height = 480;
  for (int y = 0; y < 480; ++y) {
    for (int x = 160; x < 800; ++x) {
      middle.pixels.push_back(wide.At(x, y));
    }
  }
  EXPECT_LT(CountDifferent(narrow, middle, kLevels), 640 * 480 / 200);
  // The new columns are drawn too: sky and floor reach both edges.
  for (const auto& [row, level] : {std::pair{0, 128}, std::pair{479, 246}}) {
    const auto [common, count] = CommonGrey(wide, row);
    EXPECT_NEAR(common, level, kLevels) << "row " << row;
    EXPECT_GT(count, 480) << "row " << row;
    EXPECT_NEAR(wide.At(0, row).g, level, 40) << "row " << row;
    EXPECT_NEAR(wide.At(959, row).g, level, 40) << "row " << row;
  }
}

}  // namespace
}  // namespace proving

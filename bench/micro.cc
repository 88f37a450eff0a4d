// Micro-benchmarks of the program's own hot code, against GL, GLU and GLUT functions that do
// nothing (bench/noop_gl.cc): making one random cube, setting up the scene (whose cost is the loop
// that makes the 100 cubes), and issuing one frame's calls.
#include <benchmark/benchmark.h>

#include "scene/scene.h"

namespace {

constexpr std::uint32_t kSeed = 1767225600u;  // 2026-01-01 00:00:00, a start second

void BM_RandomCube(benchmark::State& state) {
  SeedRandom(kSeed);
  for (auto _ : state) {
    benchmark::DoNotOptimize(RandomCube());
  }
}
BENCHMARK(BM_RandomCube);

void BM_SceneInit(benchmark::State& state) {
  SeedRandom(kSeed);
  Scene scene;
  for (auto _ : state) {
    scene.Init();
    benchmark::DoNotOptimize(scene.cubes);
  }
}
BENCHMARK(BM_SceneInit);

void BM_Render(benchmark::State& state) {
  SeedRandom(kSeed);
  Scene scene;
  scene.Init();
  for (auto _ : state) {
    scene.Render();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Render);

}  // namespace

BENCHMARK_MAIN();

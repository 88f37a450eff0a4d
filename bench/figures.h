// What the bench's figures mean, the same in each tool that reports them: the Linux measure
// (bench/measure.cc), the Windows measure under Wine (bench/windows_measure.cc) and, for the page,
// bench/figures.mjs, which states the same in JavaScript.
#pragma once

namespace bench {

// The program arms a one-shot timer of this many milliseconds after each frame, so a frame comes
// at the earliest this long after the one before has been drawn and presented: the period's
// bound is this interval plus the time to draw and present.
constexpr double kTimerIntervalMs = 5.0;

// Start-up runs from the program's start (its exec; for the page, its navigation) to its first
// frame shown: the first picture of the scene that has reached the program's viewable window, as
// an observer outside the program sees it. On X that observer reads the window back from the
// server whenever the server reports drawing in it, and the first picture of more than one colour
// is the first frame (a bare window is one colour); in a browser it is the watcher the page is
// served with, at the browser's first rendering update after the first frame was handed to it.
constexpr char kStartUpFigure[] = "start-up, start to first frame shown";

}  // namespace bench

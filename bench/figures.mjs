// What the bench's figures mean, for the page's measure (bench/web-measure.mjs): the same as
// bench/figures.h says for the desktop and Windows programs.

// The program arms a one-shot timer of this many milliseconds after each frame, so a frame comes at
// the earliest this long after the one before has been drawn and presented: the period's bound is
// this interval plus the time to draw and present.
export const kTimerIntervalMs = 5;

// Start-up runs from the program's start (for the page, its navigation) to its first frame shown:
// the first picture of the scene that has reached the program's viewable window (the canvas), as
// an observer outside the program sees it. In a browser that observer is the watcher the page is
// served with, at the browser's first rendering update after the first frame was handed to it; on
// X it reads the window back from the server.
export const kStartUpFigure = 'start-up, start to first frame shown';

// The end of start-up on X, as bench/figures.h defines it: the first frame shown in a window.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <optional>
#include <string>

#include "proving/process.h"

namespace bench {

// Waits until `window` on the display `displayName` shows more than one colour and returns the
// moment its picture was first seen so: when the server reported the drawing that put it there,
// or, if the window already showed it when asked, the moment of asking. Gives up, returning
// nothing, after `limit` or once `running` answers false.
std::optional<proving::Clock::time_point> WaitForFirstShownFrame(
    const std::string& displayName, Window window, proving::Seconds limit,
    const std::function<bool()>& running);

}  // namespace bench

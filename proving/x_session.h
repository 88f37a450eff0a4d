// The X side of the tests and the bench, in one include: a private Xvfb, window managers, the
// windows in the tree and their properties, focus and placement, real input through XTEST, and
// requests to a window manager.
#pragma once

#include "proving/input.h"
#include "proving/manager_requests.h"
#include "proving/placement.h"
#include "proving/virtual_display.h"
#include "proving/window_manager.h"
#include "proving/window_tree.h"

# The Debian packages each set-up command needs; sourced by ./run and ./test.
# shellcheck shell=bash
BUILD_PACKAGES=(cmake make g++ pkg-config freeglut3-dev libglu1-mesa-dev libgl-dev
                libgl1-mesa-dri libglx-mesa0)
DISPLAY_PACKAGES=(xvfb xauth x11-utils imagemagick)
TEST_PACKAGES=(libgtest-dev libx11-dev libxtst-dev faketime openbox)
# Building the .deb and checking it (tools/check-package, run by ./test).
PACKAGE_PACKAGES=(dpkg-dev desktop-file-utils groff-base lintian devscripts appstream)
# The benchmarks (bench/run) and the pictures in docs/ (tools/make-docs).
BENCH_PACKAGES=(libbenchmark-dev libx11-dev libxtst-dev libxdamage-dev openbox mesa-utils)
DOCS_PACKAGES=(faketime xdotool)
# Frames counted from X damage reports, and the program under memcheck.
TEST_PACKAGES+=(libxdamage-dev valgrind)
# The fullscreen toggle under the window managers of common desktops (xfwm4 needs a session bus).
TEST_PACKAGES+=(xfwm4 dbus-daemon fluxbox icewm)
# The sanitized Clang build (tools/check-sanitizers) and clang-tidy (tools/check-static).
CHECK_PACKAGES=(clang libclang-rt-14-dev clang-tidy)
# The browser build and its test (web/build, ./run --web, tools/check-web): Emscripten, whose
# optimiser needs Debian's acorn, headless Chromium, and Mesa's EGL for Chromium's ANGLE on GL.
WEB_PACKAGES=(emscripten node-acorn chromium python3 libegl-mesa0 imagemagick)

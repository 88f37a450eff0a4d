# The Debian packages each set-up command needs; sourced by ./run and ./test.
# shellcheck shell=bash
BUILD_PACKAGES=(cmake make g++ pkg-config freeglut3-dev libglu1-mesa-dev libgl-dev
                libgl1-mesa-dri libglx-mesa0)
DISPLAY_PACKAGES=(xvfb xauth x11-utils imagemagick)
TEST_PACKAGES=(libgtest-dev libx11-dev libxtst-dev openbox)
# Building the Debian packages and checking them (tools/check-package, run by ./test): the build
# with debhelper, its log's hardening (blhc), the package's test (autopkgtest) and its
# reproducibility (reprotest, with disorderfs to shuffle the file order, every locale to switch to,
# and diffoscope to show what differs).
PACKAGE_PACKAGES=(dpkg-dev debhelper desktop-file-utils groff-base lintian devscripts appstream
                  blhc autopkgtest reprotest disorderfs faketime locales-all diffoscope-minimal)
# The benchmarks (bench/run) and the pictures in docs/ (tools/make-docs).
BENCH_PACKAGES=(libbenchmark-dev libx11-dev libxtst-dev libxdamage-dev openbox mesa-utils)
# The Wayland program's peer there, es2gears_wayland; its own packages are WAYLAND_PACKAGES and,
# for its tests, WAYLAND_TEST_PACKAGES.
BENCH_PACKAGES+=(mesa-utils-bin)
DOCS_PACKAGES=(xdotool)
# Frames counted from X damage reports, and the program under memcheck.
TEST_PACKAGES+=(libxdamage-dev valgrind)
# The fullscreen toggle under the window managers of common desktops (xfwm4 needs a session bus).
TEST_PACKAGES+=(xfwm4 dbus-daemon fluxbox icewm)
# The sanitized Clang build (tools/check-sanitizers) and clang-tidy (tools/check-static).
CHECK_PACKAGES=(clang libclang-rt-14-dev clang-tidy)
# The browser build and its test (web/build, ./run --web, tools/check-web): Emscripten, whose
# optimiser needs Debian's acorn, and node for the test's drivers (npm comes with some builds of
# node; tools/check-web asks for Debian's npm only where it is missing); the three engines,
# Chromium (with Mesa's EGL for its ANGLE on GL), Firefox and WebKitGTK's WebDriver; xdotool for
# real keys.
WEB_PACKAGES=(emscripten node-acorn nodejs chromium firefox-esr webkit2gtk-driver python3
              libegl-mesa0 imagemagick xdotool)
# The Windows build and its tests (windows/build, ./run --windows, tools/check-windows): the
# mingw-w64 cross-compilers, dpkg-source for freeglut's source package, ImageMagick and icoutils
# for the program's icon (icotool; wrestool reads the resources back), zip, and Wine.
WINDOWS_PACKAGES=(cmake make g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev dpkg-dev imagemagick
                  icoutils zip wine wine64)
# The Windows tests (tools/check-windows) read the .exe's icon back with Pillow, so that the
# pictures they expect are not made by ImageMagick, which makes the icon's.
WINDOWS_TEST_PACKAGES=(python3 python3-pil)
# The Debian package cross-built for other architectures and its program run there
# (tools/check-architectures): dpkg-buildpackage with debhelper, qemu-user, which runs the tests in
# the cross build and the program against this machine's, and mmdebstrap for the build root of an
# architecture that cannot share this machine's libraries. Each architecture's cross compilers and
# libraries the check installs itself, after adding the architecture.
ARCHITECTURE_PACKAGES=(dpkg-dev debhelper qemu-user mmdebstrap)
# The program on a Wayland desktop (./run --wayland, wayland/run): SDL2 and libwayland to build it
# (which the Debian package's build needs too), Mesa's EGL to draw, wayland-info to tell whether
# the user's Wayland display answers, and, where none does, a private headless sway (setpriv, which
# runs it as an unprivileged user, is in util-linux) with grim to capture the window and jq to find
# it in sway's window tree.
WAYLAND_BUILD_PACKAGES=(libsdl2-dev libwayland-dev)
WAYLAND_PACKAGES=("${WAYLAND_BUILD_PACKAGES[@]}" libegl-mesa0 wayland-utils sway grim jq)
# Its tests type through a virtual keyboard, and meet a compositor with no seat in weston's
# headless back end.
WAYLAND_TEST_PACKAGES=(wtype weston)

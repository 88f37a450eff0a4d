# What the project's scripts share: failing with the script's name, one cleanup at exit that ends
# what the script started and removes what it made, a private Xvfb, the program's window, and its
# picture once it has drawn and stopped changing. Sourced by ./run, ./test, tools/* and bench/*;
# a script that sources it sets no EXIT trap of its own.
# shellcheck shell=bash

lib_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
lib_script=$(basename "$0")

# The start second at which the tests, the page test and the figures pin the program's clock:
# its arrangement leaves the lower half of the window mostly open floor.
pinned_second=$(<"$lib_root/tests/pinned-second")

fail() {
  echo "$lib_script: $*" >&2
  exit 1
}

# What the cleanup at exit ends (pids, last started first) and removes (paths).
lib_pids=()
lib_paths=()
lib_cleanup() {
  local i
  for ((i = ${#lib_pids[@]} - 1; i >= 0; i--)); do
    kill "${lib_pids[i]}" 2>/dev/null || true
    wait "${lib_pids[i]}" 2>/dev/null || true
  done
  for i in "${lib_paths[@]}"; do
    rm -rf "$i"
  done
}
trap lib_cleanup EXIT

# end_at_exit PID...: the process is ended when the script exits, unless stop_now ends it first.
end_at_exit() { lib_pids+=("$@"); }
# remove_at_exit PATH...: removed with everything in it when the script exits.
remove_at_exit() { lib_paths+=("$@"); }

# stop_now PID: ends the process now and waits for it.
stop_now() {
  local i
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  for i in "${!lib_pids[@]}"; do
    [ "${lib_pids[i]}" != "$1" ] || unset 'lib_pids[i]'
  done
  lib_pids=("${lib_pids[@]}")
}

# scratch_folder NAME: makes a folder of its own under $TMPDIR, removed at exit, and sets the
# variable NAME to its path.
scratch_folder() {
  local folder
  folder=$(mktemp -d "${TMPDIR:-/tmp}/cubewalk-$lib_script.XXXXXX")
  remove_at_exit "$folder"
  printf -v "$1" '%s' "$folder"
}

# debian_archive SUITE: the Debian archive from which this machine's apt takes the suite's
# packages, as its sources say (a mirror, a proxy or a snapshot): the scripts that keep an apt
# state of their own, or make a build root, take the same packages from the same place.
debian_archive() {
  local uri
  # shellcheck disable=SC2016 # apt's field, not the shell's
  uri=$(apt-get indextargets --format '$(REPO_URI)' 'Created-By: Packages' "Release: $1" |
    head -n 1)
  [ -n "$uri" ] || fail "this machine's apt sources name no archive for Debian's $1"
  echo "${uri%/}"
}

# start_private_display [WIDTHxHEIGHT]: starts an Xvfb with a screen of that size (1280 by 1024 by
# default) and 24 bits, exports DISPLAY for it and ends it at exit; its pid is left in
# private_display_pid. Xvfb picks a free display number itself, but on a machine where others
# start and stop servers too, a new server can lose its socket to one that is just ending: then it
# starts another. Fails when three in a row cannot be reached.
start_private_display() {
  local fd number size=${1:-1280x1024}
  exec {fd}<> <(:)
  for _ in 1 2 3; do
    Xvfb -displayfd "$fd" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
    private_display_pid=$!
    if read -r -t 30 -u "$fd" number; then
      export DISPLAY=":$number"
      if xdpyinfo >/dev/null 2>&1; then
        exec {fd}<&-
        end_at_exit "$private_display_pid"
        return 0
      fi
    fi
    kill "$private_display_pid" 2>/dev/null || true
    wait "$private_display_pid" 2>/dev/null || true
  done
  private_display_pid=""
  exec {fd}<&-
  return 1
}

# wait_for_window PID [PATTERN [SECONDS]]: prints the id of the program's window once it is
# mapped, the first line of `xwininfo -root -children` that the awk PATTERN matches (by default
# 640 by 480 at (100, 100), at the root's top level as it stands with no window manager). Fails
# after SECONDS (30 by default), or as soon as the process whose pid is given has ended.
wait_for_window() {
  local window pattern=${2:-' 640x480\+100\+100 '} tries=$((${3:-30} * 10))
  for _ in $(seq "$tries"); do
    kill -0 "$1" 2>/dev/null || return 1
    window=$(xwininfo -root -children |
      pattern=$pattern awk '$0 ~ ENVIRON["pattern"] {print $1; exit}')
    if [ -n "$window" ]; then
      echo "$window"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Prints the path of the preload that pins a program's clock, as time() reads it, to the second in
# CUBEWALK_PINNED_TIME ("2026-01-01 00:00:00", UTC), while its other clocks run
# (proving/pinned_time.cc); built on first use, in build/tools.
pinned_time_library() {
  proving_tool cubewalk_pinned_time libcubewalk_pinned_time.so
}

# Saves the window's picture to the file given (PNG if it ends in .png) once the program has drawn
# it and it has stopped changing: the tests' own steady capture (proving/steady_capture.cc), two
# captures, each some new frames of the program's after the one before, that agree. Fails after
# 20 s, or with a third argument's seconds. The command is built on first use, in build/tools.
capture_steady() {
  [ -n "${lib_steady_capture:-}" ] ||
    lib_steady_capture=$(proving_tool cubewalk_steady_capture cubewalk_steady_capture) || return 1
  "$lib_steady_capture" "$@"
}

# proving_tool TARGET FILE: prints the path of one of the tests' own tools, building it first if
# need be, with the test libraries it is built from (./run --windows, for one, installs nothing
# else that it needs).
proving_tool() {
  local build=$lib_root/build/tools
  source "$lib_root/tools/packages.sh"
  "$lib_root/tools/ensure-packages" "${BUILD_PACKAGES[@]}" libgtest-dev libx11-dev libxtst-dev \
    libxdamage-dev >&2 || fail "cannot install what $1 is built from"
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$lib_root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCUBEWALK_TESTS=ON \
      >/dev/null || fail "cannot configure $build for $1"
  fi
  cmake --build "$build" --target "$1" -j "$(nproc)" >/dev/null || fail "cannot build $1 in $build"
  echo "$build/proving/$2"
}

# npm_tools: installs the JavaScript tools pinned in the root's package-lock.json (the page's
# drivers, Lighthouse, the linters) into node_modules with npm ci, unless the lock installed there
# is this one already.
npm_tools() {
  command -v npm >/dev/null || "$lib_root/tools/ensure-packages" npm
  if ! cmp -s "$lib_root/package-lock.json" "$lib_root/node_modules/.package-lock.json.installed"; then
    (cd "$lib_root" && npm ci --no-audit --no-fund --loglevel=error >/dev/null) ||
      fail "npm could not install the tools pinned in package-lock.json"
    cp "$lib_root/package-lock.json" "$lib_root/node_modules/.package-lock.json.installed"
  fi
}

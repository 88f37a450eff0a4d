# Showing the program on a private Xvfb, for the scripts that run it without a display of the
# user's; sourced by ./run, tools/check-package and tools/make-docs.
# shellcheck shell=bash

# Starts an Xvfb with a 1280 by 1024 screen of 24 bits and exports DISPLAY for it; its pid is left
# in private_display_pid. Xvfb picks a free display number itself, but on a machine where others
# start and stop servers too, a new server can lose its socket to one that is just ending: then
# it starts another. Fails when three in a row cannot be reached.
start_private_display() {
  local fd number
  exec {fd}<> <(:)
  for _ in 1 2 3; do
    Xvfb -displayfd "$fd" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    private_display_pid=$!
    if read -r -t 10 -u "$fd" number; then
      export DISPLAY=":$number"
      if xdpyinfo >/dev/null 2>&1; then
        exec {fd}<&-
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

# Prints the id of the program's window once it is mapped: 640 by 480 at (100, 100), at the
# root's top level as it stands with no window manager. Fails after 10 s, or as soon as the
# process whose pid is given has ended.
wait_for_window() {
  local window
  for _ in $(seq 100); do
    kill -0 "$1" 2>/dev/null || return 1
    window=$(xwininfo -root -children | awk '/ 640x480\+100\+100 /{print $1; exit}')
    if [ -n "$window" ]; then
      echo "$window"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

#!/usr/bin/env bash
# Runs one window test under a real X server with a window manager, as a
# user sees the program: Xvfb on a free display (or on $KAVOR_X_DISPLAY),
# openbox on it, then the test with DISPLAY set and the xcb platform. Both
# servers are stopped when the test ends, however it ends. Exits 77 (the
# test is skipped) when Xvfb, openbox or xdotool is not installed.
#
#   tests/x11/run-under-x.sh TEST [ARGS...]
set -u
for tool in Xvfb openbox xdotool xprop; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "run-under-x: $tool is not installed; skipped"
    exit 77
  fi
done

work=$(mktemp -d)
xvfb_pid=
wm_pid=
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Starts Xvfb on display $1; fails when the display is taken or the server
# does not come up within five seconds.
start_x() {
  local n=$1
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && return 1
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then xvfb_pid=; return 1; fi
    DISPLAY=":$n" xprop -root >/dev/null 2>&1 && { display=":$n"; return 0; }
    sleep 0.1
  done
  kill "$xvfb_pid"; xvfb_pid=
  return 1
}

display=
if [ -n "${KAVOR_X_DISPLAY:-}" ]; then
  start_x "${KAVOR_X_DISPLAY#:}" || { echo "run-under-x: cannot start Xvfb on $KAVOR_X_DISPLAY"; cat "$work/xvfb.log"; exit 1; }
else
  # High numbers, clear of the displays people and other tools use.
  for n in $(seq 140 199); do start_x "$n" && break; done
  [ -n "$display" ] || { echo "run-under-x: no free display for Xvfb"; exit 1; }
fi
export DISPLAY=$display

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
# The window manager is up once it has announced itself on the root window.
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
  echo "run-under-x: openbox did not start"; cat "$work/openbox.log"; exit 1
fi

mkdir -m 700 "$work/runtime"
QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" \
  timeout 150 "$@"

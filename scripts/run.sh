#!/usr/bin/env bash
# The main job: builds, then starts the animator window `kestrova` on the bundled demo unit.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/kestrova --demo
fi

# No desktop to show the window on: start it on Qt's offscreen platform for a few seconds, so
# that the command still proves the program runs, and show the playback as text if the
# command-line tool offers it.
echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset)."
echo "Run ./build/kestrova --demo in a desktop session to see the window."
echo "Starting it offscreen for 5 seconds instead..."
status=0
QT_QPA_PLATFORM=offscreen timeout 5 ./build/kestrova --demo || status=$?
if [ "$status" -ne 0 ] && [ "$status" -ne 124 ]; then
  echo "kestrova failed (exit status $status)" >&2
  exit "$status"
fi
echo "kestrova ran and played the demo unit."
if ./build/kestrova-cli sequences --help >/dev/null 2>&1; then
  ./build/kestrova-cli sequences build/demo/Art.ini "build/demo/Soldier 0000.pcx" --action Walk --ticks 8
fi

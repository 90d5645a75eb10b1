#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Takes the screenshots in docs/screenshots/ from the real panel, on a private
# X server against the substitute driver with its demonstration devices: the
# Devices page as the panel opens, then the Settings page, which a second
# start with -asio brings up. Takes the programs from a built tree (the first
# argument, "build" by default).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
sim=$build/sim/merlox-usb-sim
panel=$build/app/merlox-usb-cpl
out=docs/screenshots

work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work
pids=()
cleanup() {
    "$sim" quit >/dev/null 2>&1 || true
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
export QT_QPA_PLATFORM=xcb

"$sim" serve &
pids+=($!)
for _ in $(seq 50); do "$sim" state >/dev/null 2>&1 && break; sleep 0.1; done

"$panel" &
pids+=($!)
window=$(timeout 30 xdotool search --sync --onlyvisible --name "^Merlox USB Control Panel$" | head -n1)

# The pages fill from the driver just after the window shows.
sleep 2
import -window "$window" "$out/devices.png"
"$panel" -asio
sleep 2
import -window "$window" "$out/settings.png"
"$panel" -exit
echo "Took $out/devices.png and $out/settings.png"

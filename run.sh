#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs what is missing, builds the panel and the substitute driver, starts
# the driver with its demonstration devices (unless one already serves) and
# runs the panel in the foreground. Ending the panel ends the driver this
# script started. Arguments go to the panel (-hide, -asio, -exit).
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target merlox-usb-cpl merlox-usb-sim

sim=build/sim/merlox-usb-sim
panel=build/app/merlox-usb-cpl

sim_pid=""
stop_sim() {
    if [ -n "$sim_pid" ]; then
        "$sim" quit >/dev/null 2>&1 || kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
}
trap stop_sim EXIT
trap 'exit 130' INT TERM

if "$sim" state >/dev/null 2>&1; then
    echo "A substitute driver is already serving; using it."
else
    "$sim" serve &
    sim_pid=$!
    for _ in $(seq 50); do
        "$sim" state >/dev/null 2>&1 && break
        kill -0 "$sim_pid" 2>/dev/null || { echo "The substitute driver did not start." >&2; exit 1; }
        sleep 0.1
    done
    echo "Substitute driver running (pid $sim_pid); query it with: $sim state"
fi

"$panel" "$@"

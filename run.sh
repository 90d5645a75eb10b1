#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs what is missing, builds the panel and the substitute driver, starts
# the driver with its demonstration devices (unless one already serves) and
# runs the panel in the foreground. Ending the panel ends the driver this
# script started. Arguments go to the panel (-hide, -asio, -exit).
#
# ./run.sh --usbd [panel arguments] runs the panel against merlox-usbd, the
# driver service for the USB sound cards of this machine, instead: it builds
# that too and starts it the same way. Only one driver serves a session: when
# the other one already serves, the script says which and ends.
set -euo pipefail
cd "$(dirname "$0")"

sim=build/sim/merlox-usb-sim
usbd=build/usbd/merlox-usbd
targets=(merlox-usb-cpl merlox-usb-sim)
if [ "${1-}" = "--usbd" ]; then
    shift
    targets+=(merlox-usbd)
    driver=$usbd serve=("$usbd") name=merlox-usbd
    other_name="the substitute driver" other_stop="$sim quit"
else
    driver=$sim serve=("$sim" serve) name="the substitute driver"
    other_name=merlox-usbd other_stop="$usbd quit (or: systemctl --user stop merlox-usbd)"
fi
panel=build/app/merlox-usb-cpl

./scripts/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target "${targets[@]}"

# Which driver serves this session, asked through each one's command socket;
# merlox-usbd only if this tree has built it.
serving() {
    if [ -x "$usbd" ] && "$usbd" state >/dev/null 2>&1; then
        echo merlox-usbd
    elif "$sim" state >/dev/null 2>&1; then
        echo "the substitute driver"
    fi
}

driver_pid=""
stop_driver() {
    if [ -n "$driver_pid" ]; then
        "$driver" quit >/dev/null 2>&1 || kill "$driver_pid" 2>/dev/null || true
        wait "$driver_pid" 2>/dev/null || true
    fi
}
trap stop_driver EXIT
trap 'exit 130' INT TERM

current=$(serving)
if [ "$current" = "$name" ]; then
    echo "Using $name, which already serves this session."
elif [ -n "$current" ]; then
    echo "This session is served by $other_name, and only one driver can serve it; end it first: $other_stop" >&2
    exit 1
else
    "${serve[@]}" &
    driver_pid=$!
    for _ in $(seq 100); do
        "$driver" state >/dev/null 2>&1 && break
        kill -0 "$driver_pid" 2>/dev/null || { driver_pid=""; echo "Could not start $name." >&2; exit 1; }
        sleep 0.1
    done
    echo "Started $name (pid $driver_pid); query it with: $driver state"
fi

"$panel" "$@"

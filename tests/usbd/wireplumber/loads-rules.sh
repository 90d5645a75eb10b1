#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# WirePlumber 0.4 on a private session bus and a private PipeWire starts with
# the rules file the service writes, and reads from it exactly the names,
# matches and priorities given (check-rules.lua, loaded after it, asserts them).
# Usage: loads-rules.sh WRITER CHECK_LUA. Exit 77 (skipped) without the tools.
set -u
writer=$1
check=$2
for tool in dbus-daemon pipewire wireplumber; do
    command -v "$tool" > /dev/null || { echo "$tool is not installed"; exit 77; }
done
case "$(wireplumber --version)" in
*"libwireplumber 0.4."*) ;;
*) echo "WirePlumber is not 0.4"; exit 77 ;;
esac

T=$(mktemp -d)
pids=""
cleanup() {
    for pid in $pids; do kill "$pid" 2> /dev/null; done
    for pid in $pids; do wait "$pid" 2> /dev/null; done
    rm -rf "$T"
}
trap cleanup EXIT
mkdir -m 700 "$T/run" "$T/config" "$T/home"
export XDG_RUNTIME_DIR="$T/run" XDG_CONFIG_HOME="$T/config" HOME="$T/home"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$T/run/bus"
unset PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR WIREPLUMBER_CONFIG_DIR

"$writer" "$T/config" || exit 1
rules="$T/config/wireplumber/main.lua.d/51-merlox-usbd.lua"
cp "$check" "$T/config/wireplumber/main.lua.d/52-check-merlox-usbd.lua"

# Waits (bounded) until the command succeeds; false when it never does.
await() {
    tries=0
    until "$@"; do
        tries=$((tries + 1))
        [ "$tries" -le 300 ] || return 1
        sleep 0.1
    done
}

dbus-daemon --session --nofork --address="$DBUS_SESSION_BUS_ADDRESS" > "$T/dbus.log" 2>&1 &
pids="$!"
await test -S "$T/run/bus" || { echo "no session bus"; cat "$T/dbus.log"; exit 1; }
pipewire > "$T/pipewire.log" 2>&1 &
pids="$! $pids"
await test -S "$T/run/pipewire-0" || { echo "no PipeWire"; cat "$T/pipewire.log"; exit 1; }
WIREPLUMBER_DEBUG=3 wireplumber > "$T/wireplumber.log" 2>&1 &
wp=$!
pids="$wp $pids"

started() { grep -q "Activating ALSA monitor" "$T/wireplumber.log" || ! kill -0 "$wp" 2> /dev/null; }
await started
if grep -q "loading config file: $rules" "$T/wireplumber.log" &&
    grep -q "Activating ALSA monitor" "$T/wireplumber.log" &&
    ! grep -q -E "_wplua_errhandler|Lua runtime error|^[EC] " "$T/wireplumber.log"; then
    echo "WirePlumber loaded the rules"
    exit 0
fi
echo "WirePlumber did not load the rules as written:"
cat "$rules"
cat "$T/wireplumber.log"
exit 1

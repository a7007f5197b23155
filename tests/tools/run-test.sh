#!/usr/bin/env bash
# Runs one test program in a world of its own: fresh HOME and XDG directories in a temporary
# folder and a private session bus that dbus-run-session stops when the test ends, crash or not.
set -u

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/docktest.XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/home" "$work/config" "$work/data" "$work/share" "$work/cache" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home"
export XDG_CONFIG_HOME="$work/config"
export XDG_DATA_HOME="$work/data"
export XDG_DATA_DIRS="$work/share"
export XDG_CACHE_HOME="$work/cache"
export XDG_RUNTIME_DIR="$work/runtime"
export TMPDIR="$work"
export DOCK_PRIVATE_BUS=1
# Settings overrides of the machine itself (/etc/dsg) stay out of the tests.
export DOCK_DSG_ETC_DIR="$work/etc-dsg"
unset DBUS_SYSTEM_BUS_ADDRESS DDE_SHELL_PLUGIN_PATH DDE_SHELL_PACKAGE_PATH

dbus-run-session --config-file="$here/session-bus.conf" -- "$@"

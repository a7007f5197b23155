#!/usr/bin/env bash
# Runs both applets in the preview host, straight from the build tree: builds what the preview
# needs with the "default" preset (only what changed), then starts dock-preview. With a display
# it opens a dock-shaped window; without one it prints --status lines. Further arguments go to
# dock-preview, for example:
#   scripts/run.sh --position left --theme dark
#   scripts/run.sh --screenshot dock.png
# The applets keep their settings where they would in the dock (~/.config/dsg/configs/...).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/default
jobs=$(nproc 2>/dev/null || echo 2)
if [ ! -f "$build/build.ninja" ]; then
    cmake --preset default >/dev/null
fi
cmake --build --preset default --parallel "$jobs" \
    --target dock-preview tunebead_plugin gaugelet_plugin >/dev/null

# The build stages the plugins, their packages and their settings descriptors where the dock's
# own search paths find them.
export DDE_SHELL_PLUGIN_PATH="$PWD/$build/dde-shell/plugins${DDE_SHELL_PLUGIN_PATH:+:$DDE_SHELL_PLUGIN_PATH}"
export DDE_SHELL_PACKAGE_PATH="$PWD/$build/dde-shell/packages${DDE_SHELL_PACKAGE_PATH:+:$DDE_SHELL_PACKAGE_PATH}"
export DSG_DATA_DIRS="$PWD/$build/dsg${DSG_DATA_DIRS:+:$DSG_DATA_DIRS}"

mode=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    mode=(--status)
fi
for argument in "$@"; do
    case "$argument" in
    --status | --screenshot | --screenshot=* | --list | --help | -h | --version | -v) mode=() ;;
    esac
done
exec "$build/preview/dock-preview" "${mode[@]}" "$@"

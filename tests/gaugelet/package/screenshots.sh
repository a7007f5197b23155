#!/usr/bin/env bash
# Screenshots of the monitor in dock-preview, written for review: the pill in each display type
# (0 compact figures, 1 sprite animation, 2 detailed figures), with a blurred picture behind it,
# in a vertical dock, and the open panel; light and dark, in English and in Chinese. --strict
# makes any QML warning fail the run.
#
# usage: screenshots.sh <dock-preview> <plugin dir> <package dir> <dsg data dir> <output dir>
set -euo pipefail

preview=$1
export DDE_SHELL_PLUGIN_PATH=$2
export DDE_SHELL_PACKAGE_PATH=$3
staged_dsg=$4
out=$5
applet=org.deepin.ds.dock.gaugelet
descriptor="$staged_dsg/configs/org.deepin.dde.shell/$applet.json"
mkdir -p "$out"
# Under the sanitizers dock-preview's own shutdown leaks are its tests' business.
if [ -n "${ASAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
fi

# Settings reach the applet as the defaults of a copied descriptor, recorded as already
# migrated, so every shot starts from exactly these values.
settings_root() {
    local root=$1
    shift
    mkdir -p "$root/configs/org.deepin.dde.shell"
    python3 - "$descriptor" "$root/configs/org.deepin.dde.shell/$applet.json" "$@" <<'PY'
import json, sys
source, target, *pairs = sys.argv[1:]
descriptor = json.load(open(source))
descriptor["contents"]["_configVersion"]["value"] = 2
for pair in pairs:
    key, value = pair.split("=", 1)
    descriptor["contents"][key]["value"] = json.loads(value)
json.dump(descriptor, open(target, "w"), indent=1)
PY
}

failures=0
# shot <file name> <language> <theme> <position> <popup: yes|no> [key=json value...]
shot() {
    local name=$1 language=$2 theme=$3 position=$4 popup=$5
    shift 5
    local root
    root=$(mktemp -d)
    settings_root "$root" "$@"
    local args=(--strict --applet "$applet" --theme "$theme" --position "$position"
                --screenshot "$out/$name.png" --wait 2500)
    if [ "$popup" = yes ]; then
        args+=(--popup "$applet")
    fi
    rm -f "$out/$name.png"
    # A fresh home per shot, so no setting stays behind from the previous one.
    if env HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" DSG_DATA_DIRS="$root" \
           LANG="$language" LANGUAGE= LC_ALL="$language" "$preview" "${args[@]}" \
        && [ -s "$out/$name.png" ]; then
        echo "wrote $out/$name.png"
    else
        echo "FAILED: $name" >&2
        failures=$((failures + 1))
    fi
    rm -rf "$root"
}

picture=$(dirname "$0")/../../../gaugelet/package/dcc-gaugelet.svg
picture=$(cd "$(dirname "$picture")" && pwd)/$(basename "$picture")

for language in C zh_CN.UTF-8; do
    tag=${language%%.*}
    for theme in light dark; do
        shot "pill-compact-$theme-$tag" "$language" "$theme" bottom no currentAnimationType=0
        shot "pill-sprite-$theme-$tag" "$language" "$theme" bottom no currentAnimationType=1
        shot "pill-detailed-$theme-$tag" "$language" "$theme" bottom no currentAnimationType=2
        shot "panel-$theme-$tag" "$language" "$theme" bottom yes
    done
done
shot "pill-picture-dark-C" C dark bottom no currentAnimationType=2 customBackgroundEnabled=true \
    "backgroundImagePath=\"$picture\"" backgroundBlurEnabled=true backgroundBlurRadius=12 \
    enableTransparency=true transparencyStrength=20
shot "pill-vertical-compact-light-C" C light left no currentAnimationType=0
shot "pill-vertical-sprite-dark-C" C dark right no currentAnimationType=1

exit $((failures > 0))

#!/usr/bin/env bash
# Builds the "default" preset and runs every benchmark program under bench/, or those whose
# name contains the first argument ("lyrics", "monitor", ...). Further arguments go to each
# program (for example --benchmark_repetitions=5).
set -euo pipefail
cd "$(dirname "$0")/.."

filter=${1:-}
shift || true

cmake --preset default >/dev/null
cmake --build --preset default --parallel "$(nproc 2>/dev/null || echo 2)"

find build/default/bench -type f -executable -name 'bench_*' | sort | while read -r program; do
    case "$(basename "$program")" in
    *"$filter"*)
        echo "== $(basename "$program")"
        "$program" "$@"
        ;;
    esac
done

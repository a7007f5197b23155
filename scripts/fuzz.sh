#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build/fuzz and runs them.
#   scripts/fuzz.sh [target|all] [seconds]   fuzz each target for that long (default 60 s),
#                                             growing fuzz/corpus/<target>
#   scripts/fuzz.sh --ci [runs]              every target over its corpus, then that many fresh
#                                             inputs (default 20000); fails on any finding
set -euo pipefail
cd "$(dirname "$0")/.."

export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER-ccache}
build=build/fuzz
jobs=$(nproc 2>/dev/null || echo 2)

mode=fuzz
if [ "${1:-}" = "--ci" ]; then
    mode=ci
    shift
fi

cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    >/dev/null
cmake --build "$build" --parallel "$jobs"

all_targets=$(sed -n 's/^dock_add_fuzzer(\([a-z_]*\).*/\1/p' fuzz/CMakeLists.txt)
export ASAN_OPTIONS=${ASAN_OPTIONS-detect_leaks=1:abort_on_error=1:detect_odr_violation=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS-suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0}
export QT_QPA_PLATFORM=offscreen

run_target() {
    local target=$1
    shift
    local corpus=fuzz/corpus/$target
    local args=(-timeout=1 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/$target-")
    [ -f "fuzz/dict/$target.dict" ] && args+=(-dict="fuzz/dict/$target.dict")
    mkdir -p "$corpus"
    echo "== $target"
    "$build/fuzz_$target" "${args[@]}" "$@"
}

if [ "$mode" = ci ]; then
    runs=${1:-20000}
    for target in $all_targets; do
        # The saved inputs first, each once, then fresh ones, in a scratch copy of the corpus.
        scratch=$(mktemp -d)
        cp -r "fuzz/corpus/$target/." "$scratch/"
        # A slow target stops at the time cap instead, so CI's added time stays small.
        run_target "$target" -runs="$runs" -max_total_time=30 -seed=1 "$scratch"
        rm -rf "$scratch"
    done
    exit 0
fi

which=${1:-all}
seconds=${2:-60}
[ "$which" = all ] && which=$all_targets
for target in $which; do
    run_target "$target" -max_total_time="$seconds" "fuzz/corpus/$target"
done

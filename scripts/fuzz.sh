#!/usr/bin/env bash
# Fuzzes the decoding of the wire records for a bounded time.
#   scripts/fuzz.sh [SECONDS]     default 60
# Builds only the fuzz target with clang in build-fuzz/ and runs it on the seed corpus
# (fuzz/corpus/) and the kept regressions (fuzz/regressions/); inputs it discovers go to
# fuzz/corpus-run/, which is not committed. Exits non-zero when an input crashes; the input is
# then in build-fuzz/artifacts/. Copy it to fuzz/regressions/ when the bug is fixed, so that the
# normal test suite replays it.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build_dir=build-fuzz

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DTARNOVELA_FUZZ=ON -DTARNOVELA_WERROR=ON >/dev/null
cmake --build "$build_dir" --target fuzz_replies

mkdir -p fuzz/corpus-run "$build_dir/artifacts"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$build_dir/fuzz/fuzz_replies" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -dict=fuzz/replies.dict -artifact_prefix="$build_dir/artifacts/" -print_final_stats=1 \
    fuzz/corpus-run fuzz/corpus fuzz/regressions

#!/usr/bin/env bash
# Fuzzes the decoding of the wire records, then the service's endpoints, for a bounded time.
#   scripts/fuzz.sh [SECONDS]     default 60, shared by the two targets
# Builds only the fuzz targets with clang in build-fuzz/ and runs each on its seed corpus
# (fuzz/corpus/, fuzz/corpus-service/) and the kept regressions (fuzz/regressions/); inputs it
# discovers go to fuzz/corpus-run/ and fuzz/corpus-service-run/, which are not committed.
# Exits non-zero when an input crashes; the input is then in build-fuzz/artifacts/. Copy a
# reply decoder's to fuzz/regressions/ when the bug is fixed, so that the normal test suite
# replays it.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build_dir=build-fuzz

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DTARNOVELA_FUZZ=ON -DTARNOVELA_WERROR=ON >/dev/null
cmake --build "$build_dir" --target fuzz_replies fuzz_service

mkdir -p fuzz/corpus-run fuzz/corpus-service-run "$build_dir/artifacts"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
half=$(((seconds + 1) / 2))
"$build_dir/fuzz/fuzz_replies" \
    -max_total_time="$half" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -dict=fuzz/replies.dict -artifact_prefix="$build_dir/artifacts/" -print_final_stats=1 \
    fuzz/corpus-run fuzz/corpus fuzz/regressions
# The service keeps its store and its Argon2id pool for the whole run, which leak checking
# at exit would report.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 "$build_dir/fuzz/fuzz_service" \
    -max_total_time="$half" -timeout=25 -rss_limit_mb=4096 -max_len=65536 \
    -dict=fuzz/replies.dict -artifact_prefix="$build_dir/artifacts/service-" \
    -print_final_stats=1 fuzz/corpus-service-run fuzz/corpus-service

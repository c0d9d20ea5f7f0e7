#!/usr/bin/env bash
# Builds the app with optimisation and runs its benchmarks (bench/app) on the offscreen platform:
# cold start and peak memory against a window showing one line of text (and an empty window),
# the longest UI-thread stall of a live dashboard fetch of 10,000 and 100,000 packages against
# Qt's JSON parser on the same bytes, opening and scrolling the package list with 100,000 rows,
# a session write with a large avatar stored against one without, the password rule on long
# texts, and showing a picked 48-megapixel photo against decoding it whole. Each prints medians
# from one run, as ratios to its yardstick, next to its goal.
#   scripts/bench.sh             build in build-bench/ (or BUILD_DIR), then measure
# The service's benchmark is scripts/bench-service.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build-bench}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" --target bench_startup bench_dashboard bench_history \
    bench_session_store bench_password_rule bench_photo_pick bench_news_delay
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
"$build_dir/bench/app/bench_startup"
"$build_dir/bench/app/bench_dashboard"
"$build_dir/bench/app/bench_history"
"$build_dir/bench/app/bench_session_store"
"$build_dir/bench/app/bench_password_rule"
"$build_dir/bench/app/bench_photo_pick"
"$build_dir/bench/app/bench_news_delay"

#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, builds, and runs every test.
#   scripts/test.sh              the normal build, in build/
#   scripts/test.sh --sanitize   the same suite under AddressSanitizer (leaks included) and
#                                UBSan, in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ ${1:-} == --sanitize ]]; then
    export BUILD_DIR=build-asan BUILD_TYPE=Debug
    scripts/setup.sh -DTARNOVELA_WERROR=ON -DTARNOVELA_SANITIZE=ON
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
    export BUILD_DIR=build
    scripts/setup.sh -DTARNOVELA_WERROR=ON
fi

# No test found is a failure too: it means the build lost them. The store suites run a second
# time against a throw-away PostgreSQL server that lives as long as this ctest run.
report=$PWD/$BUILD_DIR/ctest-report.xml
if scripts/with-test-postgres.sh ctest --test-dir "$BUILD_DIR" --output-on-failure \
    --no-tests=error -j "$(nproc)" --output-junit "$report"; then
    exit 0
fi
[[ ${1:-} == --sanitize ]] || exit 1
# Now and then LeakSanitizer's own tracer crashes at a process's exit after every case passed, a
# fault of the sanitizer runtime and no leak report. When that is every failure, those suites
# run once more and must pass; any other failure fails the run at once.
crashed=$(/usr/bin/python3 scripts/lsan-tracer-crashes.py "$report") || exit 1
echo "LeakSanitizer's tracer crashed at the exit of: $crashed; running them once more" >&2
scripts/with-test-postgres.sh \
    ctest --test-dir "$BUILD_DIR" --output-on-failure --rerun-failed

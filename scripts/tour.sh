#!/usr/bin/env bash
# Renders the screenshot tour: every screen in its key states, offscreen, against canned replies.
#   scripts/tour.sh                   all states, at device pixel ratio 2, into tour/
#   scripts/tour.sh login             only the states whose name starts with "login"
#   SCALE=3 OUT=/tmp/pics scripts/tour.sh
# BUILD_DIR picks the build folder (default build/); it is configured when missing.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build}
if [[ ! -f $BUILD_DIR/build.ninja ]]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug
fi
ninja -C "$BUILD_DIR" tarnovela_tour
"$BUILD_DIR/tools/tour/tarnovela_tour" --out "${OUT:-tour}" --scale "${SCALE:-2}" "$@"

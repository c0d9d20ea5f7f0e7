#!/usr/bin/env bash
# Builds tarnovela-service with optimisation and runs the dashboard benchmark against nginx
# (bench/service/dashboard-vs-nginx.sh): requests per second and p99 latency at 64 connections.
#   scripts/bench-service.sh             build in build-bench/ (or BUILD_DIR), then measure
# DURATION, CONNECTIONS, THREADS and NGINX_WORKERS are passed on to the benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build-bench}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" --target tarnovela-service
bench/service/dashboard-vs-nginx.sh "$build_dir/service/tarnovela-service"

#!/usr/bin/env bash
# Builds tarnovela-service with optimisation and runs the dashboard benchmark against nginx
# (bench/service/dashboard-vs-nginx.sh): requests per second and p99 latency at 64 connections;
# then the same GET on two instances on PostgreSQL behind nginx, beside one on SQLite
# (bench/service/dashboard-postgres.sh, on a throw-away PostgreSQL server).
#   scripts/bench-service.sh             build in build-bench/ (or BUILD_DIR), then measure
# DURATION, CONNECTIONS, THREADS and NGINX_WORKERS are passed on to the benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build-bench}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" --target tarnovela-service
bench/service/dashboard-vs-nginx.sh "$build_dir/service/tarnovela-service"
scripts/with-test-postgres.sh bench/service/dashboard-postgres.sh "$build_dir/service/tarnovela-service"

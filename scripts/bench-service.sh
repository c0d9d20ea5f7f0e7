#!/usr/bin/env bash
# Builds tarnovela-service with optimisation and runs the dashboard benchmark against nginx
# (bench/service/dashboard-vs-nginx.sh): requests per second and p99 latency at 64 and 256
# connections for customers of 1, 100 and 10,000 packages, one client on a big reply, the
# dashboard under a login load and the memory of many big replies at once; then the same GET
# on two instances on PostgreSQL behind nginx, beside one on SQLite
# (bench/service/dashboard-postgres.sh, on a throw-away PostgreSQL server) and one pinned
# instance beside two (bench/service/instances.sh); then logins beside photo uploads
# (photo-starvation.sh), the memory of many big bodies (bodies-memory.sh) and of unread
# dashboards of long quotes (quotes-memory.sh), and the app's idle poll for news beside the
# mailbox and the dashboard (novedades-idle.sh), and the instructions of a cold dashboard load
# under callgrind beside a warm one (dashboard-cold-callgrind.sh).
#   scripts/bench-service.sh             build in build-bench/ (or BUILD_DIR), then measure
# DURATION and THREADS reach both benchmarks; ROUNDS and WARMUP the first, CONNECTIONS and
# NGINX_WORKERS the second.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build-bench}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" --target tarnovela-service
bench/service/dashboard-vs-nginx.sh "$build_dir/service/tarnovela-service"
bench/service/photo-starvation.sh "$build_dir/service/tarnovela-service"
bench/service/bodies-memory.sh "$build_dir/service/tarnovela-service"
bench/service/quotes-memory.sh "$build_dir/service/tarnovela-service"
bench/service/novedades-idle.sh "$build_dir/service/tarnovela-service"
bench/service/dashboard-cold-callgrind.sh "$build_dir/service/tarnovela-service"
scripts/with-test-postgres.sh bench/service/dashboard-postgres.sh "$build_dir/service/tarnovela-service"
scripts/with-test-postgres.sh bench/service/instances.sh "$build_dir/service/tarnovela-service"

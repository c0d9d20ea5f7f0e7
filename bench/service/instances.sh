#!/usr/bin/env bash
# Whether instances add up: the demo customer's dashboard GET through nginx to one
# tarnovela-service pinned to half of the cores left for the service, beside the same GET
# through nginx to two instances, each pinned to its own half, on one PostgreSQL database.
# Prints the requests per second of each and two over one (goal: at least 1.6).
#
#   scripts/with-test-postgres.sh bench/service/instances.sh PATH/TO/tarnovela-service
#
# The cores this script may use are split three ways: OUTSIDE of them (three fifths, at least
# two, by default) for PostgreSQL, nginx and wrk, and two equal halves of the rest, one per
# instance. What the instances share must not be what is measured: on 15 cores, with seven of
# them outside, nginx, PostgreSQL and wrk passed about 190,000 requests a second, as many as one
# instance on four cores nearly serves alone, and 128 connections left the instances idle part
# of the time (each load waits on nginx and PostgreSQL). Both cases go through the same nginx,
# so that the proxy's share is in both; rounds alternate (one, two, one, ...) and the medians
# are compared. Settings, from the environment:
#   DURATION (8s) per round  ROUNDS (3)  CONNECTIONS (256)  THREADS (4, wrk's)  OUTSIDE
set -euo pipefail

# shellcheck source=service-lib.sh
source "$(dirname "$0")/service-lib.sh"
require_service "$@"
if [[ -z ${TARNOVELA_TEST_POSTGRES:-} ]]; then
    echo "$0: no PostgreSQL server; run it through scripts/with-test-postgres.sh" >&2
    exit 2
fi
readonly service=$1
readonly duration=${DURATION:-8s}
readonly rounds=${ROUNDS:-3}
readonly connections=${CONNECTIONS:-256}
readonly threads=${THREADS:-4}
readonly host=127.0.0.1

require_tools wrk nginx curl psql taskset ss

make_work

# --- the cores: the ones this process may run on, in order -----------------------------------
allowed=()
IFS=, read -ra ranges <<<"$(taskset -pc $$ | sed 's/.*: *//')"
for range in "${ranges[@]}"; do
    if [[ $range == *-* ]]; then
        for ((cpu = ${range%-*}; cpu <= ${range#*-}; cpu++)); do allowed+=("$cpu"); done
    else
        allowed+=("$range")
    fi
done
if ((${#allowed[@]} < 4)); then
    echo "$0: needs at least 4 cores, has ${#allowed[@]}" >&2
    exit 1
fi
outside_count=${OUTSIDE:-$((${#allowed[@]} * 3 / 5 < 2 ? 2 : ${#allowed[@]} * 3 / 5))}
if ((outside_count < 1 || ${#allowed[@]} - outside_count < 2)); then
    echo "$0: OUTSIDE=$outside_count leaves no half for each instance" >&2
    exit 1
fi
half=$(((${#allowed[@]} - outside_count) / 2))
join() { local IFS=,; echo "$*"; }
readonly outside=$(join "${allowed[@]:0:outside_count}")
readonly first_half=$(join "${allowed[@]:outside_count:half}")
readonly second_half=$(join "${allowed[@]:outside_count+half:half}")

# --- PostgreSQL, pinned with everything it forks ---------------------------------------------
readonly pg_name=tnv_instances_$$
psql -q "$TARNOVELA_TEST_POSTGRES" -c "CREATE DATABASE $pg_name" >/dev/null
readonly pg_db=${TARNOVELA_TEST_POSTGRES%/*}/$pg_name
pg_port=${TARNOVELA_TEST_POSTGRES##*:}
pg_port=${pg_port%%/*}
postmaster=$(ss -Htlnp "sport = :$pg_port" | sed -n 's/.*pid=\([0-9]*\).*/\1/p' | head -1)
if [[ -z $postmaster ]]; then
    echo "$0: PostgreSQL's server process was not found" >&2
    exit 1
fi
for pid in $postmaster $(pgrep -P "$postmaster"); do
    taskset -a -cp "$outside" "$pid" >/dev/null 2>&1 || true
done
"$service" seed-demo --db "$pg_db" >/dev/null

# --- the instances ---------------------------------------------------------------------------
start_instance() { # name cpus -> sets port_<name>
    # nginx opens every connection from one address: the per-address cap is lifted above it.
    taskset -c "$2" "$service" serve --listen "$host:0" --db "$pg_db" \
        --connections-per-address 4096 >"$work/$1.out" &
    pids+=($!)
    local port
    port=$(listening_port "$work/$1.out" "$!")
    printf -v "port_$1" '%s' "$port"
}
start_instance first "$first_half"
start_instance second "$second_half"

# --- nginx: one port in front of the first instance, one in front of both -------------------
mkdir -p "$work/nginx/logs"
start_nginx() { # sets one_port, two_port; fails if nginx stopped
    one_port=$(free_port)
    two_port=$(free_port)
    while [[ $two_port == "$one_port" ]]; do two_port=$(free_port); done
    cat >"$work/nginx/nginx.conf" <<CONF
user $(id -un) $(id -gn);
worker_processes $outside_count;
worker_rlimit_nofile 65536;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log warn;
events { worker_connections 8192; multi_accept on; }
http {
    access_log off;
    keepalive_requests 1000000;
$(nginx_temp_paths)
    upstream one { server $host:$port_first; keepalive 256; }
    upstream two { server $host:$port_first; server $host:$port_second; keepalive 256; }
    proxy_http_version 1.1;
    proxy_set_header Connection "";
    server { listen $host:$one_port; location / { proxy_pass http://one; } }
    server { listen $host:$two_port; location / { proxy_pass http://two; } }
}
CONF
    taskset -c "$outside" nginx -p "$work/nginx" -e "$work/nginx/logs/error.log" \
        -c "$work/nginx/nginx.conf" 2>>"$work/nginx/logs/start.log" &
    pids+=($!)
    nginx_answers "$!" "http://$host:$one_port/" "http://$host:$two_port/"
}
started=false
for _ in $(seq 20); do
    if start_nginx; then
        started=true
        break
    fi
done
if ! $started; then
    echo "$0: nginx did not start" >&2
    cat "$work/nginx/logs/start.log" "$work/nginx/logs/error.log" >&2 || true
    exit 1
fi
readonly one_port two_port

# --- the demo customer's session, good on both instances: it lives in the database -----------
session=$(sign_in "http://$host:$two_port" api_login.php \
    '{"email":"demo@tarnovela.com","password":"Demo-2026"}')
readonly user=${session%% *} cookie=${session#* }
readonly path="/api_paquetes.php?user_id=$user"

run_wrk() { # output port
    if ! curl -sS --fail-with-body -H "Cookie: $cookie" "http://$host:$2$path" |
        grep -q '"status" *: *"success"'; then
        echo "$0: $1 does not answer the dashboard" >&2
        exit 1
    fi
    taskset -c "$outside" wrk -t"$threads" -c"$connections" -d"$duration" -H "Cookie: $cookie" \
        "http://$host:$2$path" >"$work/$1.wrk"
    if grep -q 'Non-2xx\|Socket errors' "$work/$1.wrk"; then
        echo "$0: $1 answered with errors:" >&2
        cat "$work/$1.wrk" >&2
        exit 1
    fi
}
rps() { sed -n 's/^Requests\/sec: *\([0-9.]*\).*/\1/p' "$work/$1.wrk"; }

run_wrk warm-one "$one_port"
run_wrk warm-two "$two_port"
for round in $(seq "$rounds"); do
    run_wrk "one-$round" "$one_port"
    run_wrk "two-$round" "$two_port"
done
one=$(for r in $(seq "$rounds"); do rps "one-$r"; done | median)
two=$(for r in $(seq "$rounds"); do rps "two-$r"; done | median)

echo "Demo dashboard GET through nginx, instances on PostgreSQL; wrk -t$threads -c$connections,"
echo "$rounds alternating rounds of $duration; cores: PostgreSQL, nginx and wrk on $outside,"
echo "instances on $first_half and $second_half"
for r in $(seq "$rounds"); do
    printf '  round %d: one %s req/s, two %s req/s\n' "$r" "$(rps "one-$r")" "$(rps "two-$r")"
done
awk -v one="$one" -v two="$two" 'BEGIN {
    printf "two instances over one: %.0f / %.0f req/s = %.2fx (goal at least 1.6)\n", two, one, two / one }'

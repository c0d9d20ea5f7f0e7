#!/usr/bin/env bash
# The dashboard GET ("api_paquetes.php?user_id=N") of tarnovela-service beside nginx serving the
# very same reply bodies as static files, in one run, on loopback:
#   - throughput and p99 latency at 64 and 256 connections, for customers with 1, 100 and
#     10,000 packages, over alternating rounds (service, nginx, service, ...) after a warm-up;
#   - one client fetching the 10,000-package reply (1.3 MB), as time per request;
#   - the dashboard's p99 while 64 other clients log in (Argon2id saturating its pool), beside
#     the same dashboard load without the logins;
#   - the service's peak memory while 64 clients fetch a 13 MB reply (100,000 packages),
#     beside its memory at rest.
#
#   bench/service/dashboard-vs-nginx.sh PATH/TO/tarnovela-service
#
# nginx has as many workers as the service has threads (one per core), with multi_accept and
# reuseport, as it would be set up for such a load. Everything runs in a temporary folder; nginx
# runs as the current user with its own configuration and port and is stopped afterwards.
# Settings, from the environment:
#   DURATION (4s) per round  ROUNDS (2)  WARMUP (2s)  THREADS (4, wrk's)
#   COLD_LOADS (41, of each, alternating: nginx's own time for the 1.3 MB swings by a third
#   from run to run, more than the service's)
set -euo pipefail
# shellcheck source=service-lib.sh
source "$(dirname "$0")/service-lib.sh"

require_service "$@"
readonly service=$1
readonly duration=${DURATION:-4s}
readonly rounds=${ROUNDS:-2}
readonly warmup=${WARMUP:-2s}
readonly threads=${THREADS:-4}
readonly cold_loads=${COLD_LOADS:-41}
readonly workers=$(nproc)
readonly host=127.0.0.1

require_tools wrk nginx curl sqlite3
make_work

# --- the service, seeded, on a free port ----------------------------------------------------
db=$work/tarnovela.db
"$service" seed-demo --db "$db" >/dev/null
# wrk opens every connection from one address: lift the per-address cap above its count.
start_service --connections-per-address 4096

# Registers a customer of that many packages; prints "ID COOKIE".
customer() { # packages
    local id
    read -r id cookie < <(register "$1")
    sqlite3 "$db" "PRAGMA busy_timeout=5000;
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $1)
        INSERT INTO paquetes (cliente_id, tracking, descripcion, estado, fecha_recibido)
        SELECT $id, 'TNV$id-' || i, 'Paquete de prueba número ' || i || ' (ropa y zapatos)',
               'en tránsito', date('2025-01-01', '+' || (i / 20) || ' days') FROM n;" >/dev/null
    echo "$id $cookie"
}
declare -A ids cookies
for packages in 1 100 10000 100000; do
    read -r id cookie < <(customer "$packages")
    ids[$packages]=$id
    cookies[$packages]=$cookie
done
read -r demo_id demo_cookie < <(sign_in "$service_url" api_login.php \
    '{"email":"demo@tarnovela.com","password":"Demo-2026"}')

mkdir -p "$work/www"
for packages in "${!ids[@]}"; do
    curl -sS --fail-with-body -H "Cookie: ${cookies[$packages]}" -o "$work/www/d${ids[$packages]}.json" \
        "$service_url/api_paquetes.php?user_id=${ids[$packages]}"
    if ! grep -q '"status":"success"' "$work/www/d${ids[$packages]}.json"; then
        echo "$0: the dashboard reply of $packages packages is not a success" >&2
        exit 1
    fi
done

# --- nginx with the same bodies as static files ---------------------------------------------
mkdir -p "$work/nginx/logs"
start_nginx() {
    local port=$1
    cat >"$work/nginx/nginx.conf" <<CONF
user $(id -un) $(id -gn);
worker_processes $workers;
worker_rlimit_nofile 65536;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log warn;
events { worker_connections 8192; multi_accept on; }
http {
    access_log off;
    keepalive_requests 1000000;
$(nginx_temp_paths)
    server {
        listen $host:$port reuseport backlog=4096;
        location = /api_paquetes.php {
            default_type application/json;
            root $work/www;
            try_files /d\$arg_user_id.json =404;
        }
    }
}
CONF
    nginx -p "$work/nginx" -e "$work/nginx/logs/error.log" -c "$work/nginx/nginx.conf" &
    pids+=($!)
    nginx_answers "$!" "http://$host:$port/"
}
nginx_port=
for _ in $(seq 20); do
    candidate=$(free_port)
    if start_nginx "$candidate"; then
        nginx_port=$candidate
        break
    fi
done
if [[ -z $nginx_port ]]; then
    echo "$0: nginx did not start" >&2
    cat "$work/nginx/logs/error.log" >&2 || true
    exit 1
fi
readonly nginx_url=http://$host:$nginx_port
for packages in "${!ids[@]}"; do
    path="/api_paquetes.php?user_id=${ids[$packages]}"
    if ! cmp -s "$work/www/d${ids[$packages]}.json" <(curl -sS "$nginx_url$path"); then
        echo "$0: nginx does not serve the same body" >&2
        exit 1
    fi
done

# --- measuring --------------------------------------------------------------------------------
run_wrk() { # output url cookie connections duration [wrk threads]
    wrk -t"${6:-$threads}" -c"$4" -d"$5" --latency -H "Cookie: $3" "$2" >"$work/$1.wrk"
    if grep -q 'Non-2xx' "$work/$1.wrk"; then
        echo "$0: $1 answered with errors:" >&2
        cat "$work/$1.wrk" >&2
        exit 1
    fi
}
rps() { sed -n 's/^Requests\/sec: *\([0-9.]*\).*/\1/p' "$work/$1.wrk"; }
p99_ms() { # wrk prints us, ms or s
    awk -v v="$(sed -n 's/^ *99% *\([0-9.]*[a-z]*\).*/\1/p' "$work/$1.wrk")" 'BEGIN {
        n = v + 0; u = v; sub(/^[0-9.]+/, "", u)
        if (u == "us") n /= 1000; else if (u == "s") n *= 1000; else if (u == "m") n *= 60000
        printf "%.3f", n }'
}
errors() { grep -h 'Socket errors' "$@" 2>/dev/null | sed 's/^ *//' | head -1 || true; }

echo "tarnovela-service ($workers threads) beside nginx ($workers workers, multi_accept, reuseport)"
echo "wrk -t$threads, $rounds alternating rounds of $duration after a ${warmup} warm-up each;"
echo "medians over the rounds; loopback, on a machine shared with other work"
echo
printf '%-22s %12s %12s %10s   %10s %10s %8s\n' "case" "service r/s" "nginx r/s" "ratio" \
    "svc p99" "ngx p99" "ratio"
for packages in 1 100 10000; do
    bytes=$(stat -c %s "$work/www/d${ids[$packages]}.json")
    path="/api_paquetes.php?user_id=${ids[$packages]}"
    for connections in 64 256; do
        name="p$packages-c$connections"
        run_wrk warm "$service_url$path" "${cookies[$packages]}" "$connections" "$warmup"
        run_wrk warm "$nginx_url$path" "${cookies[$packages]}" "$connections" "$warmup"
        for round in $(seq "$rounds"); do
            run_wrk "$name-service-$round" "$service_url$path" "${cookies[$packages]}" \
                "$connections" "$duration"
            run_wrk "$name-nginx-$round" "$nginx_url$path" "${cookies[$packages]}" \
                "$connections" "$duration"
        done
        s_rps=$(for r in $(seq "$rounds"); do rps "$name-service-$r"; done | median)
        n_rps=$(for r in $(seq "$rounds"); do rps "$name-nginx-$r"; done | median)
        s_p99=$(for r in $(seq "$rounds"); do p99_ms "$name-service-$r"; done | median)
        n_p99=$(for r in $(seq "$rounds"); do p99_ms "$name-nginx-$r"; done | median)
        awk -v c="$packages pkg ($((bytes / 1024)) KiB), $connections" -v s="$s_rps" -v n="$n_rps" \
            -v ps="$s_p99" -v pn="$n_p99" 'BEGIN {
            printf "%-22s %12.0f %12.0f %9.2fx   %8.2fms %8.2fms %7.2fx\n", c, s, n, s / n, ps, pn, ps / pn }'
        socket_errors=$(errors "$work/$name"-service-*.wrk)
        [[ -n $socket_errors ]] && echo "    service: $socket_errors"
    done
done
echo "(r/s ratio: service / nginx, goal at least 0.5; p99 ratio: service / nginx, goal at most 3)"

# One client, the 1.3 MB reply: time per request.
echo
path="/api_paquetes.php?user_id=${ids[10000]}"
run_wrk warm "$service_url$path" "${cookies[10000]}" 1 "$warmup" 1
run_wrk one-service "$service_url$path" "${cookies[10000]}" 1 "$duration" 1
run_wrk one-nginx "$nginx_url$path" "${cookies[10000]}" 1 "$duration" 1
awk -v s="$(rps one-service)" -v n="$(rps one-nginx)" 'BEGIN {
    printf "one client, 10,000 packages: service %.2f ms, nginx %.2f ms per request: %.2fx (goal at most 4)\n",
        1000 / s, 1000 / n, n / s }'

# The same reply when the store has changed before every load, so that the service reads it
# again each time instead of sending the reply it kept: curl's own time for the transfer.
cold_service=()
cold_nginx=()
for i in $(seq "$cold_loads"); do
    sqlite3 "$db" "PRAGMA busy_timeout=5000;
        UPDATE paquetes SET estado = 'en tránsito $i' WHERE tracking = 'TNV${ids[10000]}-1';" >/dev/null
    cold_service+=("$(curl -sS -o /dev/null -w '%{time_total}' -H "Cookie: ${cookies[10000]}" \
        "$service_url$path")")
    cold_nginx+=("$(curl -sS -o /dev/null -w '%{time_total}' "$nginx_url$path")")
done
awk -v s="$(printf '%s\n' "${cold_service[@]}" | median)" \
    -v n="$(printf '%s\n' "${cold_nginx[@]}" | median)" -v c="$cold_loads" 'BEGIN {
    printf "one client, 10,000 packages, the store changed before each load (curl, median of %d): service %.2f ms, nginx %.2f ms: %.2fx (goal at most 3)\n",
        c, s * 1000, n * 1000, s / n }'

# The dashboard while 64 clients log in.
cat >"$work/login.lua" <<'LUA'
wrk.method = "POST"
wrk.body = '{"email":"demo@tarnovela.com","password":"Demo-2026"}'
wrk.headers["Content-Type"] = "application/json"
LUA
path="/api_paquetes.php?user_id=${ids[100]}"
run_wrk quiet "$service_url$path" "${cookies[100]}" 16 "$duration" 2
wrk -t2 -c64 -d"$(( ${duration%s} + 2 ))s" -s "$work/login.lua" "$service_url/api_login.php" \
    >"$work/logins.wrk" &
logins_pid=$!
sleep 1
run_wrk loaded "$service_url$path" "${cookies[100]}" 16 "$duration" 2
wait "$logins_pid"
# From one address at most 16 hashes wait or run at once (more than the pool's threads, so it
# stays saturated); the logins past them are refused at once, and are not counted as logins.
refused=$(sed -n 's/^ *Non-2xx or 3xx responses: *\([0-9]*\).*/\1/p' "$work/logins.wrk")
total=$(sed -n 's/^ *\([0-9]*\) requests in .*/\1/p' "$work/logins.wrk")
awk -v l="$(p99_ms loaded)" -v q="$(p99_ms quiet)" -v n="$(rps logins)" -v t="$total" \
    -v r="${refused:-0}" 'BEGIN {
    printf "dashboard p99 (16 connections) while 64 clients log in (%.0f logins/s, %.1f%% of the attempts refused for their address): %.2f ms (goal under 50), %.2fx its p99 without them\n",
        n * (t - r) / t, 100 * r / t, l, l / q }'

# Memory: 64 clients fetching a 13 MB reply.
path="/api_paquetes.php?user_id=${ids[100000]}"
bytes=$(stat -c %s "$work/www/d${ids[100000]}.json")
rest=$(rss_kib)
reset_peak 2>/dev/null || true
run_wrk big "$service_url$path" "${cookies[100000]}" 64 "$duration"
peak=$(peak_kib)
awk -v p="$peak" -v r="$rest" -v b="$bytes" -v n="$(rps big)" 'BEGIN {
    printf "64 clients fetching a %.1f MB reply (%.1f replies/s): peak %.0f MiB, %.2fx the service at rest (%.0f MiB); %.0f MiB if every client held a whole reply\n",
        b / 1e6, n, p / 1024, p / r, r / 1024, 64 * b / 1048576 }'

#!/usr/bin/env bash
# Instructions per cold dashboard load, counted by callgrind: tarnovela-service runs under
# valgrind --tool=callgrind on a SQLite file, a customer of 10,000 packages loads the dashboard
# (api_paquetes.php?user_id=N) LOADS times with the store changed before each load (so the
# service reads every row again), and LOADS times with nothing changed (the warm load: the
# reply it kept, sent again). The figure is the instructions of one cold load over those of one
# warm load of the same reply, counted in the same run: the warm load is the same request, the
# same session look-up and the same bytes written to the socket, so the ratio is what reading
# and encoding the rows costs on top of answering at all.
#
#   bench/service/dashboard-cold-callgrind.sh PATH/TO/tarnovela-service
#
# Settings, from the environment: LOADS (5) of each kind. Instruction counts hardly swing from
# run to run (unlike times on a shared machine); the changes come from the sqlite3 command line,
# outside the counted process.
set -euo pipefail

source "$(dirname "$0")/service-lib.sh"
require_service "$@"
readonly service=$1
readonly loads=${LOADS:-5}
require_tools valgrind callgrind_control taskset curl sqlite3

work=$(mktemp -d)
cleanup() {
    stop_service
    rm -rf "$work"
}
trap cleanup EXIT

db=$work/tarnovela.db
"$service" seed-demo --db "$db" >/dev/null 2>&1
out=$work/service.out
# On one core the service runs one thread of requests, so that every load meets the same
# database connection (on SQLite a kept reply belongs to the connection that read it).
taskset -c "$(($(nproc) - 1))" valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.%p" --dump-instr=no \
    --collect-atstart=yes "$service" serve --listen 127.0.0.1:0 --db "$db" >"$out" 2>"$work/valgrind.err" &
service_pid=$!
service_url=http://127.0.0.1:$(listening_port "$out" "$service_pid")

read -r id cookie < <(register 1)
sqlite3 "$db" "PRAGMA busy_timeout=5000;
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)
    INSERT INTO paquetes (cliente_id, tracking, descripcion, estado, fecha_recibido)
    SELECT $id, 'TNV-' || i, 'Paquete de prueba número ' || i || ' (ropa y zapatos)',
           'en tránsito', date('2025-01-01', '+' || (i / 20) || ' days') FROM n;" >/dev/null 2>&1
url="$service_url/api_paquetes.php?user_id=$id"
load() {
    if ! curl -sS --fail-with-body -H "Cookie: $cookie" "$url" | grep -q '"status":"success"'; then
        echo "$0: the dashboard is not a success" >&2
        exit 1
    fi
}
change() {
    sqlite3 "$db" "PRAGMA busy_timeout=5000;
        UPDATE paquetes SET estado = 'en tránsito $1' WHERE tracking = 'TNV-1';" >/dev/null 2>&1
}
# Statements prepared, caches filled, the reply kept.
for i in 1 2; do
    change "w$i"
    load
done

# The instructions counted since the last zeroing, over every thread of the service.
counted() { # label
    callgrind_control --dump="$1" "$service_pid" >/dev/null 2>&1
    local file
    file=$(grep -l "^desc: Trigger: dump $1\$" "$work"/callgrind.* | head -1 || true)
    if [[ -z $file ]]; then
        echo "$0: callgrind wrote no dump \"$1\"" >&2
        exit 1
    fi
    awk '/^summary:/ { print $2 }' "$file"
}
callgrind_control --zero "$service_pid" >/dev/null 2>&1
for i in $(seq "$loads"); do
    load
done
warm=$(counted warm)
callgrind_control --zero "$service_pid" >/dev/null 2>&1
for i in $(seq "$loads"); do
    change "c$i"
    load
done
cold=$(counted cold)

awk -v w="$warm" -v c="$cold" -v n="$loads" 'BEGIN {
    printf "cold dashboard load of 10,000 packages on SQLite under callgrind: %.1f M instructions, %.2fx a warm load of the same reply (%.1f M), %d of each\n",
        c / n / 1e6, c / w, w / n / 1e6, n }'

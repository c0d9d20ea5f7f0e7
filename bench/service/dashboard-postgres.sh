#!/usr/bin/env bash
# The dashboard GET ("api_paquetes.php?user_id=N") with wrk against
#   - one tarnovela-service on a SQLite file (the yardstick),
#   - one tarnovela-service on PostgreSQL,
#   - two tarnovela-service instances on one PostgreSQL database behind an nginx upstream, and
#     the SQLite one behind the same nginx, which tells the proxy's share from the database's,
# for the demo customer and for one of 10,000 packages, warm (the reply the service kept), and
# the demo customer again with many more clients at once, where one client's wait for the
# database no longer bounds what a connection asks;
# then one client loading each dashboard with the store changed before every load (cold: the
# service reads the rows again), SQLite and PostgreSQL in turn, median of COLD_LOADS; all in one
# run, each figure also as a ratio to the yardstick's.
#
#   scripts/with-test-postgres.sh bench/service/dashboard-postgres.sh PATH/TO/tarnovela-service
#
# The PostgreSQL server is the throw-away one of scripts/with-test-postgres.sh, named in
# TARNOVELA_TEST_POSTGRES (it runs with fsync off, which a read-only GET does not feel). All runs
# on loopback, in a temporary folder; everything started here is stopped at the end. Settings,
# from the environment: DURATION (10s)  CONNECTIONS (32, at most one client address's cap of 32:
# past it the service closes the connections as they open)  MANY_CONNECTIONS (128, the run with
# many clients: the instances allow that many from wrk's one address)  THREADS (2)
# NGINX_WORKERS (2)  COLD_LOADS (21)  ROUNDS (3, of each wrk run, alternating)
set -euo pipefail
# shellcheck source=service-lib.sh
source "$(dirname "$0")/service-lib.sh"

require_service "$@"
if [[ -z ${TARNOVELA_TEST_POSTGRES:-} ]]; then
    echo "$0: no PostgreSQL server; run it through scripts/with-test-postgres.sh" >&2
    exit 2
fi
readonly service=$1
readonly duration=${DURATION:-10s}
readonly connections=${CONNECTIONS:-32}
readonly many_connections=${MANY_CONNECTIONS:-128}
readonly threads=${THREADS:-2}
readonly nginx_workers=${NGINX_WORKERS:-2}
readonly cold_loads=${COLD_LOADS:-21}
readonly rounds=${ROUNDS:-3}
readonly host=127.0.0.1

require_tools wrk nginx curl psql sqlite3
make_work

# --- the stores, seeded -----------------------------------------------------------------------
readonly sqlite_db=$work/tarnovela.db
readonly pg_name=tnv_bench_$$
psql -q "$TARNOVELA_TEST_POSTGRES" -c "CREATE DATABASE $pg_name" >/dev/null
readonly pg_db=${TARNOVELA_TEST_POSTGRES%/*}/$pg_name
"$service" seed-demo --db "$sqlite_db" >/dev/null
"$service" seed-demo --db "$pg_db" >/dev/null

# nginx reaches the instances from an address of its own, which they trust to name its clients
# (as in a deployment): its connections then count in the instances' total only, not against
# the cap of one address's connections.
readonly proxy_address=127.0.0.2
start_instance() { # name db -> sets port_<name>
    "$service" serve --listen "$host:0" --db "$2" --trusted-proxy "$proxy_address" \
        --connections-per-address "$many_connections" >"$work/$1.out" &
    pids+=($!)
    local port
    port=$(listening_port "$work/$1.out" "$!")
    printf -v "port_$1" '%s' "$port"
}
start_instance sqlite "$sqlite_db"
start_instance pg1 "$pg_db"
start_instance pg2 "$pg_db"

# --- nginx in front of the two PostgreSQL instances -------------------------------------------
mkdir -p "$work/nginx/logs"
nginx_port=
for _ in $(seq 20); do
    candidate=$(free_port)
    cat >"$work/nginx/nginx.conf" <<CONF
user $(id -un) $(id -gn);
worker_processes $nginx_workers;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log warn;
events { worker_connections 4096; multi_accept on; }
http {
    access_log off;
$(nginx_temp_paths)
    upstream tarnovela {
        server $host:$port_pg1;
        server $host:$port_pg2;
        keepalive 128;
    }
    upstream tarnovela_sqlite {
        server $host:$port_sqlite;
        keepalive 128;
    }
    server {
        listen $host:$candidate;
        proxy_http_version 1.1;
        proxy_set_header Connection "";
        proxy_bind $proxy_address;
        proxy_set_header X-Forwarded-For \$remote_addr;
        location / {
            proxy_pass http://tarnovela;
        }
        location /sqlite/ {
            proxy_pass http://tarnovela_sqlite/;
        }
    }
}
CONF
    nginx -p "$work/nginx" -e "$work/nginx/logs/error.log" -c "$work/nginx/nginx.conf" &
    pids+=($!)
    if nginx_answers "$!" "http://$host:$candidate/"; then
        nginx_port=$candidate
        break
    fi
done
if [[ -z $nginx_port ]]; then
    echo "$0: nginx did not start" >&2
    cat "$work/nginx/logs/error.log" >&2 || true
    exit 1
fi

# --- one login per store, for the session cookie and the customer's id -------------------------
sign_in_as() { # url name endpoint body -> sets cookie_<name>, user_<name>
    local session
    session=$(sign_in "$1" "$3" "$4")
    printf -v "user_$2" '%s' "${session%% *}"
    printf -v "cookie_$2" '%s' "${session#* }"
}
readonly demo='{"email":"demo@tarnovela.com","password":"Demo-2026"}'
sign_in_as "http://$host:$port_sqlite" sqlite api_login.php "$demo"
# Through the balancer: the session then holds on both instances.
sign_in_as "http://$host:$nginx_port" pg api_login.php "$demo"

# --- a customer of 10,000 packages on each store ----------------------------------------------
readonly big='{"nombre":"Cliente Grande","email":"grande@example.com","password":"Bench-2026!","direccion":"Calle 1","ciudad":"Panamá"}'
sign_in_as "http://$host:$port_sqlite" sqlite_big api_registro.php "$big"
sign_in_as "http://$host:$port_pg1" pg_big api_registro.php "$big"
sqlite3 "$sqlite_db" "PRAGMA busy_timeout=5000;
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)
    INSERT INTO paquetes (cliente_id, tracking, descripcion, estado, fecha_recibido)
    SELECT $user_sqlite_big, 'TNV-' || i, 'Paquete de prueba número ' || i || ' (ropa y zapatos)',
           'en tránsito', date('2025-01-01', '+' || (i / 20) || ' days') FROM n;" >/dev/null
# Committed as a deployment commits (the throw-away server does not wait for its log): a commit
# not yet written stops VACUUM below from marking the rows' pages visible to all.
psql -q -v ON_ERROR_STOP=1 "$pg_db" -c "SET synchronous_commit = on" -c "INSERT INTO paquetes (cliente_id, tracking, descripcion, estado, fecha_recibido)
    SELECT $user_pg_big, 'TNV-' || i, 'Paquete de prueba número ' || i || ' (ropa y zapatos)',
           'en tránsito', to_char(DATE '2025-01-01' + i / 20, 'YYYY-MM-DD')
    FROM generate_series(1, 10000) AS i" >/dev/null
# What autovacuum would do to a table that grew this way over time: the dashboard's index-only
# scan then skips the table's pages instead of visiting each (SQLite's file has no such step).
psql -q -v ON_ERROR_STOP=1 "$pg_db" -c "VACUUM (ANALYZE) paquetes" >/dev/null

# --- the runs ---------------------------------------------------------------------------------
run_wrk() { # name round url cookie user [connections]
    local path="/api_paquetes.php?user_id=$5"
    if ! curl -sS --fail-with-body -H "Cookie: $4" "$3$path" | grep -q '"status" *: *"success"'; then
        echo "$0: $1 does not answer the dashboard" >&2
        exit 1
    fi
    wrk -t"$threads" -c"${6:-$connections}" -d"$duration" --latency -H "Cookie: $4" "$3$path" \
        >"$work/$1.$2.wrk"
    if grep -q 'Non-2xx' "$work/$1.$2.wrk"; then
        echo "$0: $1 answered with errors:" >&2
        cat "$work/$1.$2.wrk" >&2
        exit 1
    fi
}
# The median over the rounds.
rps() { sed -n 's/^Requests\/sec: *\([0-9.]*\).*/\1/p' "$work/$1".*.wrk | median; }
p99_ms() { # wrk prints us, ms or s
    sed -n 's/^ *99% *\([0-9.]*[a-z]*\).*/\1/p' "$work/$1".*.wrk | awk '{
        n = $1 + 0; u = $1; sub(/^[0-9.]+/, "", u)
        if (u == "us") n /= 1000; else if (u == "s") n *= 1000; else if (u == "m") n *= 60000
        printf "%.3f\n", n }' | median
}

# Alternating rounds, so that what else the machine runs meanwhile falls on every figure alike.
for round in $(seq "$rounds"); do
    run_wrk sqlite "$round" "http://$host:$port_sqlite" "$cookie_sqlite" "$user_sqlite"
    run_wrk pg1 "$round" "http://$host:$port_pg1" "$cookie_pg" "$user_pg"
    run_wrk pg2_nginx "$round" "http://$host:$nginx_port" "$cookie_pg" "$user_pg"
    run_wrk sqlite_nginx "$round" "http://$host:$nginx_port/sqlite" "$cookie_sqlite" "$user_sqlite"
    run_wrk sqlite_big "$round" "http://$host:$port_sqlite" "$cookie_sqlite_big" "$user_sqlite_big"
    run_wrk pg1_big "$round" "http://$host:$port_pg1" "$cookie_pg_big" "$user_pg_big"
    run_wrk sqlite_many "$round" "http://$host:$port_sqlite" "$cookie_sqlite" "$user_sqlite" \
        "$many_connections"
    run_wrk pg1_many "$round" "http://$host:$port_pg1" "$cookie_pg" "$user_pg" "$many_connections"
done

row() { # label name yardstick
    printf '%-44s %10s %8s %10s %8s\n' "$1" "$(rps "$2")" \
        "$(awk -v a="$(rps "$2")" -v b="$(rps "$3")" 'BEGIN { printf "%.2f", a / b }')" \
        "$(p99_ms "$2")" \
        "$(awk -v a="$(p99_ms "$2")" -v b="$(p99_ms "$3")" 'BEGIN { printf "%.2f", a / b }')"
}
echo "Dashboard GET of the demo customer, warm, wrk -t$threads -c$connections -d$duration on loopback, median of $rounds rounds"
printf '%-44s %10s %8s %10s %8s\n' "" "req/s" "ratio" "p99 ms" "ratio"
row "1 instance on SQLite (yardstick)" sqlite sqlite
row "1 instance on PostgreSQL" pg1 sqlite
row "2 instances on PostgreSQL, nginx upstream" pg2_nginx sqlite
row "1 instance on SQLite, same nginx in front" sqlite_nginx sqlite
echo "Dashboard GET of 10,000 packages, warm, the same wrk"
row "1 instance on SQLite (yardstick)" sqlite_big sqlite_big
row "1 instance on PostgreSQL" pg1_big sqlite_big
echo "Dashboard GET of the demo customer, warm, wrk -t$threads -c$many_connections"
row "1 instance on SQLite (yardstick)" sqlite_many sqlite_many
row "1 instance on PostgreSQL" pg1_many sqlite_many

# --- cold: the store changed before every load ------------------------------------------------
cold() { # name url cookie user tracking -> one load's time in ms, the store changed before it
    local change="UPDATE paquetes SET estado = 'en tránsito $RANDOM' WHERE tracking = '$5'"
    if [[ $1 == sqlite ]]; then
        sqlite3 "$sqlite_db" "PRAGMA busy_timeout=5000; $change;" >/dev/null
    else
        psql -q "$pg_db" -c "$change" >/dev/null
    fi
    curl -sS -o /dev/null -w '%{time_total}\n' -H "Cookie: $3" "$2/api_paquetes.php?user_id=$4" |
        awk '{ printf "%.3f\n", $1 * 1000 }'
}
for size in demo big; do
    if [[ $size == demo ]]; then
        tracking=1Z999AA10123456784 suffix=
    else
        tracking=TNV-1 suffix=_big
    fi
    sqlite_times=() pg_times=()
    for _ in $(seq "$cold_loads"); do
        cookie=cookie_sqlite$suffix user=user_sqlite$suffix
        sqlite_times+=("$(cold sqlite "http://$host:$port_sqlite" "${!cookie}" "${!user}" "$tracking")")
        cookie=cookie_pg$suffix user=user_pg$suffix
        pg_times+=("$(cold pg "http://$host:$port_pg1" "${!cookie}" "${!user}" "$tracking")")
    done
    printf -v "cold_sqlite_$size" '%s' "$(printf '%s\n' "${sqlite_times[@]}" | median)"
    printf -v "cold_pg_$size" '%s' "$(printf '%s\n' "${pg_times[@]}" | median)"
done
echo "Dashboard GET, cold (the store changed before each load), one client, median of $cold_loads"
printf '%-44s %10s %10s %8s\n' "" "SQLite ms" "PG ms" "speed"
for size in demo big; do
    a=cold_sqlite_$size b=cold_pg_$size
    printf '%-44s %10s %10s %8s\n' "$([[ $size == demo ]] && echo "demo customer" || echo "10,000 packages")" \
        "${!a}" "${!b}" "$(awk -v a="${!a}" -v b="${!b}" 'BEGIN { printf "%.2f", a / b }')"
done
echo "(speed: PostgreSQL's loads per second over SQLite's; goal at least 0.8 everywhere)"
for name in sqlite pg1 pg2_nginx sqlite_nginx sqlite_big pg1_big sqlite_many pg1_many; do
    if grep -q 'Socket errors' "$work/$name".*.wrk; then
        echo "$name: $(grep -h 'Socket errors' "$work/$name".*.wrk | sed 's/^ *//' | head -1)"
    fi
done

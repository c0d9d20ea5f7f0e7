#!/usr/bin/env bash
# Throughput and tail latency of the dashboard GET ("api_paquetes.php?user_id=N") of
# tarnovela-service, beside nginx serving the very same reply body as a static file, in one run.
#
#   bench/service/dashboard-vs-nginx.sh PATH/TO/tarnovela-service
#
# Everything runs on loopback in a temporary folder: a freshly seeded database, the service on a
# free port, the demo customer logged in once with curl (its session cookie is then sent with
# every wrk request), and an nginx of its own (own config, prefix and port, run as the current
# user) that is stopped afterwards. Settings, from the environment:
#   DURATION (10s)  CONNECTIONS (64)  THREADS (2)  NGINX_WORKERS (1)
set -euo pipefail

if (($# != 1)) || [[ ! -x $1 ]]; then
    echo "usage: $0 PATH/TO/tarnovela-service" >&2
    exit 2
fi
readonly service=$1
readonly duration=${DURATION:-10s}
readonly connections=${CONNECTIONS:-64}
readonly threads=${THREADS:-2}
readonly nginx_workers=${NGINX_WORKERS:-1}
readonly host=127.0.0.1

for tool in wrk nginx curl; do
    if ! command -v "$tool" >/dev/null; then
        echo "$0: $tool is missing (scripts/setup.sh installs it)" >&2
        exit 1
    fi
done

work=$(mktemp -d)
service_pid=
nginx_pid=
cleanup() {
    for pid in $nginx_pid $service_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# --- the service, seeded, on a free port ----------------------------------------------------
"$service" seed-demo --db "$work/tarnovela.db" >/dev/null
"$service" serve --listen "$host:0" --db "$work/tarnovela.db" >"$work/service.out" &
service_pid=$!
service_port=
for _ in $(seq 200); do
    service_port=$(sed -n '1s/^listening on .*:\([0-9][0-9]*\)\/\{0,1\}$/\1/p' "$work/service.out")
    [[ -n $service_port ]] && break
    kill -0 "$service_pid" 2>/dev/null || break
    sleep 0.05
done
if [[ -z $service_port ]]; then
    echo "$0: the service did not start" >&2
    exit 1
fi
readonly service_url=http://$host:$service_port

# --- one login, for the session cookie and the customer's id --------------------------------
login=$(curl -sS --fail-with-body -D "$work/login.headers" -H 'Content-Type: application/json' \
    --data '{"email":"demo@tarnovela.com","password":"Demo-2026"}' "$service_url/api_login.php")
user_id=$(sed -n 's/.*"id" *: *"\([0-9][0-9]*\)".*/\1/p' <<<"$login")
cookie=$(sed -n 's/^[Ss]et-[Cc]ookie: *\([^;]*\).*/\1/p' "$work/login.headers" | tr -d '\r' |
    paste -sd ';' | sed 's/;/; /g')
if [[ -z $user_id || -z $cookie ]]; then
    echo "$0: the demo login failed" >&2
    exit 1
fi
readonly path="/api_paquetes.php?user_id=$user_id"

mkdir -p "$work/www"
curl -sS --fail-with-body -H "Cookie: $cookie" -o "$work/www/dashboard.json" "$service_url$path"
if ! grep -q '"status" *: *"success"' "$work/www/dashboard.json"; then
    echo "$0: the dashboard reply is not a success" >&2
    exit 1
fi

# --- nginx with the same body as a static file ----------------------------------------------
mkdir -p "$work/nginx/logs"
start_nginx() {
    local port=$1
    cat >"$work/nginx/nginx.conf" <<CONF
user $(id -un) $(id -gn);
worker_processes $nginx_workers;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log warn;
events { worker_connections 1024; }
http {
    access_log off;
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    uwsgi_temp_path $work/nginx/uwsgi;
    scgi_temp_path $work/nginx/scgi;
    server {
        listen $host:$port;
        location = /api_paquetes.php {
            default_type application/json;
            alias $work/www/dashboard.json;
        }
    }
}
CONF
    nginx -p "$work/nginx" -e "$work/nginx/logs/error.log" -c "$work/nginx/nginx.conf" &
    nginx_pid=$!
    for _ in $(seq 100); do
        if curl -sf -o /dev/null "http://$host:$port$path"; then
            return 0
        fi
        if ! kill -0 "$nginx_pid" 2>/dev/null; then
            wait "$nginx_pid" 2>/dev/null || true
            nginx_pid=
            return 1
        fi
        sleep 0.05
    done
    return 1
}
nginx_port=
for _ in $(seq 20); do
    candidate=$((20000 + RANDOM % 40000))
    if (exec 3<>"/dev/tcp/$host/$candidate") 2>/dev/null; then
        continue # taken
    fi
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
if ! cmp -s "$work/www/dashboard.json" <(curl -sS "http://$host:$nginx_port$path"); then
    echo "$0: nginx does not serve the same body" >&2
    exit 1
fi

# --- the two runs ---------------------------------------------------------------------------
run_wrk() { # name url
    wrk -t"$threads" -c"$connections" -d"$duration" --latency -H "Cookie: $cookie" "$2$path" \
        >"$work/$1.wrk"
    if grep -q 'Non-2xx' "$work/$1.wrk"; then
        echo "$0: $1 answered with errors:" >&2
        cat "$work/$1.wrk" >&2
        exit 1
    fi
}
rps() { sed -n 's/^Requests\/sec: *\([0-9.]*\).*/\1/p' "$work/$1.wrk"; }
p99() { sed -n 's/^ *99% *\([0-9.]*[a-z]*\).*/\1/p' "$work/$1.wrk"; }
p99_ms() { # wrk prints us, ms or s
    awk -v v="$(p99 "$1")" 'BEGIN {
        n = v + 0; u = v; sub(/^[0-9.]+/, "", u)
        if (u == "us") n /= 1000; else if (u == "s") n *= 1000; else if (u == "m") n *= 60000
        printf "%.3f", n }'
}

run_wrk service "$service_url"
run_wrk nginx "http://$host:$nginx_port"

bytes=$(stat -c %s "$work/www/dashboard.json")
echo "Dashboard GET, $bytes-byte body, wrk -t$threads -c$connections -d$duration on loopback"
printf '%-28s %12s req/s   p99 %10s ms\n' "tarnovela-service" "$(rps service)" "$(p99_ms service)"
printf '%-28s %12s req/s   p99 %10s ms\n' "nginx static ($nginx_workers worker)" "$(rps nginx)" \
    "$(p99_ms nginx)"
for name in service nginx; do
    if grep -q 'Socket errors' "$work/$name.wrk"; then
        echo "$name: $(grep 'Socket errors' "$work/$name.wrk" | sed 's/^ *//')"
    fi
done
awk -v s="$(rps service)" -v n="$(rps nginx)" -v ps="$(p99_ms service)" -v pn="$(p99_ms nginx)" \
    'BEGIN { printf "service / nginx: %.2f of the throughput, %.2f times the p99 latency\n",
             s / n, ps / pn }'

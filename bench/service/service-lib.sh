# Shared by the service benchmarks: sourced, with
# $service (the executable) and $work (a temporary folder: make_work, or the caller's own) set.

# Exits with the usage unless the one argument is the service's executable.
require_service() { # "$@" of the script
    if (($# != 1)) || [[ ! -x $1 ]]; then
        echo "usage: $0 PATH/TO/tarnovela-service" >&2
        exit 2
    fi
}

# Exits unless every tool named is on the PATH.
require_tools() { # tool...
    local tool
    for tool; do
        if ! command -v "$tool" >/dev/null; then
            echo "$0: $tool is missing (scripts/setup.sh installs it)" >&2
            exit 1
        fi
    done
}

# Waits for a service started with "serve --listen HOST:0" to print the port it chose in its
# first line of output; prints the port, or exits if the service stopped or said none in 30 s.
listening_port() { # output-file pid
    local port=
    for _ in $(seq 600); do
        port=$(sed -n '1s/^listening on .*:\([0-9][0-9]*\)\/\{0,1\}$/\1/p' "$1")
        [[ -n $port ]] && break
        kill -0 "$2" 2>/dev/null || break
        sleep 0.05
    done
    if [[ -z $port ]]; then
        echo "$0: the service did not start" >&2
        exit 1
    fi
    echo "$port"
}

# Starts the service on a free loopback port over a fresh database, with the extra arguments
# given; sets service_pid and service_url.
start_service() {
    local out=$work/service.out port
    "$service" serve --listen 127.0.0.1:0 --db "$work/tarnovela.db" "$@" >"$out" &
    service_pid=$!
    port=$(listening_port "$out" "$service_pid")
    service_url=http://127.0.0.1:$port
}

stop_service() {
    if [[ -n ${service_pid:-} ]]; then
        kill "$service_pid" 2>/dev/null || true
        wait "$service_pid" 2>/dev/null || true
        service_pid=
    fi
}

# Registers customer N (from the loopback address given, 127.0.0.1 by default); prints
# "ID COOKIE".
register() { # n [source address]
    sign_in "$service_url" api_registro.php \
        "{\"nombre\":\"Cliente $1\",\"email\":\"c$1@example.com\",\"password\":\"Bench-2026!\",\"direccion\":\"Calle 1\",\"ciudad\":\"Panamá\"}" \
        "${2:-127.0.0.1}"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The service's resident memory now, and its peak since the last reset_peak, in KiB.
rss_kib() { sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\).*/\1/p' "/proc/$service_pid/status"; }
peak_kib() { sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\).*/\1/p' "/proc/$service_pid/status"; }
reset_peak() { echo 5 >"/proc/$service_pid/clear_refs"; }

# Other processes the benchmark starts (PostgreSQL's clients, nginx, more instances): stopped
# when it exits.
pids=()

# Makes $work, a temporary folder that goes, with the service started in it and every process
# in pids, when the benchmark exits.
make_work() {
    work=$(mktemp -d)
    trap 'stop_pids; stop_service; rm -rf "$work"' EXIT
}

stop_pids() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}

# Signs in at URL/ENDPOINT with the JSON body (a login or a registration), from the loopback
# address given if any; prints "ID COOKIE", the customer's id and the session cookie alone (the
# device cookie beside it opens no session).
sign_in() { # url endpoint body [source address]
    local reply id cookie headers
    headers=$(mktemp -p "$work")
    reply=$(curl -sS --fail-with-body ${4:+--interface "$4"} -D "$headers" \
        -H 'Content-Type: application/json' --data "$3" "$1/$2")
    id=$(sed -n 's/.*"id" *: *"\([0-9][0-9]*\)".*/\1/p' <<<"$reply")
    cookie=$(sed -n 's/^[Ss]et-[Cc]ookie: *\(tnv_sesion=[^;]*\).*/\1/p' "$headers" | tr -d '\r')
    if [[ -z $id || -z $cookie ]]; then
        echo "$0: no session from $1/$2: $reply" >&2
        exit 1
    fi
    echo "$id $cookie"
}

# The lines of an nginx configuration's http block that keep its temporary files under
# $work/nginx.
nginx_temp_paths() {
    local kind
    for kind in client_body proxy fastcgi uwsgi scgi; do
        echo "    ${kind}_temp_path $work/nginx/${kind#client_};"
    done
}

# A loopback port nothing listens on, below the kernel's range for outgoing connections, so
# that no client socket of the run (wrk's, nginx's own to the service) holds it; another
# process may still take it first, so a server started on it is started again on another.
free_port() {
    local low candidate
    read -r low _ </proc/sys/net/ipv4/ip_local_port_range
    while :; do
        candidate=$((10000 + RANDOM % (low - 10000)))
        (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null || break
    done
    echo "$candidate"
}

# Waits until nginx, started as pid, answers at every URL given; fails once it has stopped (a
# port it could not bind, say), or after 5 s, when it is stopped.
nginx_answers() { # pid url...
    local pid=$1 url answered
    shift
    for _ in $(seq 100); do
        answered=true
        for url; do
            curl -s -o /dev/null "$url" || answered=false
        done
        $answered && return 0
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid" 2>/dev/null || true
            return 1
        fi
        sleep 0.05
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    return 1
}

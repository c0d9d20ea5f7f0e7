#!/usr/bin/env bash
# The service's memory while 20 clients each ask for the dashboard of a customer with 1,000
# quotes of 60 KB (a reply of about 60 MB) and never read it: the peak (VmHWM, reset first)
# over the service at rest, as a share of what the 20 replies would hold whole. With a second
# executable (an earlier build), both are measured in alternating rounds and the new figure is
# also given as a ratio to the earlier one.
#
#   bench/service/quotes-memory.sh PATH/TO/tarnovela-service [PATH/TO/earlier/tarnovela-service]
#
# ROUNDS (3) rounds each; QUOTES (1000), QUOTE_BYTES (60000) and CLIENTS (20, at most the
# 32 connections an address may hold) set the case.
# The quotes are written straight into the store with sqlite3, since the endpoint now holds
# a quote's texts to 300 characters. Needs curl and sqlite3 (scripts/setup.sh installs them).
set -euo pipefail

if (($# < 1 || $# > 2)) || [[ ! -x $1 ]] || [[ $# == 2 && ! -x $2 ]]; then
    echo "usage: $0 PATH/TO/tarnovela-service [PATH/TO/earlier/tarnovela-service]" >&2
    exit 2
fi
readonly rounds=${ROUNDS:-3} quotes=${QUOTES:-1000} quote_bytes=${QUOTE_BYTES:-60000}
readonly clients=${CLIENTS:-20}
if ((clients < 1 || clients > 32)); then
    echo "$0: CLIENTS must be 1 to 32, the service's connections per address" >&2
    exit 2
fi
# shellcheck source=bench/service/service-lib.sh
source "$(dirname "$0")/service-lib.sh"
make_work

# One round on the executable given: prints "PEAK_KIB_OVER_REST REPLY_BYTES".
measure() {
    service=$1
    rm -f "$work"/tarnovela.db*
    start_service
    local id cookie port reply_bytes rest peak
    read -r id cookie < <(register 1)
    sqlite3 "$work/tarnovela.db" >/dev/null <<SQL
PRAGMA busy_timeout = 5000;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $quotes)
INSERT INTO cotizaciones (cliente_id, tipo, origen, destino, peso, valor, descripcion)
SELECT $id, 'aereo', 'Miami', 'Panamá', 1, 1,
       printf('%d ', i) || substr(replace(hex(zeroblob($quote_bytes)), '0', 'caja "vieja" '), 1, $quote_bytes)
FROM n;
SQL
    reply_bytes=$(curl -sS -o /dev/null -w '%{size_download}' -H "Cookie: $cookie" \
        "$service_url/api_paquetes.php?user_id=$id")
    sleep 1
    rest=$(rss_kib)
    reset_peak
    port=${service_url##*:}
    # Each client sends its request and then holds the connection without reading a byte.
    local fds=() fd
    for _ in $(seq "$clients"); do
        exec {fd}<>"/dev/tcp/127.0.0.1/$port"
        printf 'GET /api_paquetes.php?user_id=%s HTTP/1.1\r\nHost: x\r\nCookie: %s\r\n\r\n' \
            "$id" "$cookie" >&"$fd"
        fds+=("$fd")
    done
    # Until the service has done what it will for them: its memory holds still for a second.
    local last=0 now steady=0
    for _ in $(seq 100); do
        sleep 0.2
        now=$(rss_kib)
        if ((now == last)); then
            steady=$((steady + 1))
            ((steady >= 5)) && break
        else
            steady=0
        fi
        last=$now
    done
    peak=$(peak_kib)
    for fd in "${fds[@]}"; do exec {fd}>&-; done
    stop_service
    echo "$((peak - rest)) $reply_bytes"
}

new=$1
old=${2:-}
: >"$work/new"
: >"$work/old"
for _ in $(seq "$rounds"); do
    measure "$new" >>"$work/new"
    [[ -n $old ]] && measure "$old" >>"$work/old"
done

median_of() { awk '{ print $1 }' "$1" | median; }
summary() { # file label
    awk -v label="$2" -v clients="$clients" -v med="$(median_of "$1")" '{
        if (NR == 1 || $1 < low) low = $1
        if (NR == 1 || $1 > high) high = $1
        bytes = $2 } END {
        whole = clients * bytes / 1024
        printf "%-9s peak over rest %8.1f MiB (median of %d, %.1f to %.1f): %.4f of the %d whole replies of %.1f MB\n",
            label, med / 1024, NR, low / 1024, high / 1024, med / whole, clients, bytes / 1e6 }' "$1"
}
summary "$work/new" "this"
if [[ -n $old ]]; then
    summary "$work/old" "earlier"
    awk -v new="$(median_of "$work/new")" -v old="$(median_of "$work/old")" \
        'BEGIN { printf "this over earlier: %.4f\n", new / old }'
fi

#!/usr/bin/env bash
# The service's peak memory while 100 connections each send an 8 MiB body to "api_perfil.php",
# as MiB over the service at rest, beside the 800 MiB the bodies hold:
#   - without a session: each is refused from its head, before its body is read;
#   - with a session, from 50 addresses (two connections each), the bodies trickled at 2 MiB/s
#     so that all are in flight together: the body budget (192 MiB in all, 16 MiB per address,
#     so that with what decoding them takes the whole stays within 256 MiB) takes what fits and
#     turns the rest away with 503.
# Goal: each at most 256 MiB over the service at rest.
#
#   bench/service/bodies-memory.sh PATH/TO/tarnovela-service
#
# Needs curl (scripts/setup.sh installs it).
set -euo pipefail

if (($# != 1)) || [[ ! -x $1 ]]; then
    echo "usage: $0 PATH/TO/tarnovela-service" >&2
    exit 2
fi
readonly service=$1
readonly connections=100
readonly mib=$((1024 * 1024))
# shellcheck source=bench/service/service-lib.sh
source "$(dirname "$0")/service-lib.sh"
make_work

# A photo change of 8 MiB less a little, a picture too big once decoded: read, decoded and
# refused (413), the costliest way through for a body of that size.
{
    printf '{"user_id":%s,"nombre":"","email":"","password":"","avatar_base64":"' 0
    head -c $((8 * mib - 200)) /dev/zero | tr '\0' 'A'
    printf '"}'
} >"$work/body-0.json"
body_bytes=$(stat -c %s "$work/body-0.json")

start_service --requests-per-address 1000
# Customers 1..50, each from an address of its own.
for i in $(seq $((connections / 2))); do
    read -r id cookie < <(register "$i" "127.0.1.$i")
    echo "$cookie" >"$work/cookie-$i"
    sed "s/\"user_id\":0/\"user_id\":$id/" "$work/body-0.json" >"$work/body-$i.json"
done
sleep 1
rest=$(rss_kib)

send_all() { # with-session? (0 or 1)
    local pids=() i source cookie
    for c in $(seq "$connections"); do
        i=$(((c + 1) / 2))
        source=127.0.1.$i
        cookie=
        [[ $1 == 1 ]] && cookie=$(cat "$work/cookie-$i")
        curl -s -o /dev/null -w '%{http_code}\n' --interface "$source" \
            ${cookie:+-H "Cookie: $cookie"} ${cookie:+--limit-rate 2M} \
            -H 'Content-Type: application/json' --data-binary "@$work/body-$i.json" \
            "$service_url/api_perfil.php" >>"$work/codes-$1" 2>/dev/null &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "$pid" || true; done
}
codes() { sort "$work/codes-$1" | uniq -c | awk '{ printf "%s%s x%s", (NR > 1 ? ", " : ""), $2, $1 }'; }
report() { # label case
    local peak
    peak=$(peak_kib)
    awk -v label="$1" -v peak="$peak" -v rest="$rest" -v bodies="$((connections * body_bytes))" \
        -v codes="$(codes "$2")" 'BEGIN {
        over = (peak - rest) / 1024
        printf "%-34s peak %6.0f MiB over rest (%s); %.2f of the bodies'"'"' %.0f MiB; answers: %s\n",
            label, over, (over <= 256 ? "within 256" : "OVER 256"), over * 1024 * 1024 / bodies,
            bodies / 1024 / 1024, codes }'
}

awk -v rest="$rest" -v bytes="$body_bytes" -v n="$connections" 'BEGIN {
    printf "tarnovela-service at rest: %.0f MiB; %d connections, bodies of %.2f MiB\n",
        rest / 1024, n, bytes / 1024 / 1024 }'
reset_peak
send_all 0
report "without a session" 0
reset_peak
send_all 1
report "with sessions, 50 addresses" 1

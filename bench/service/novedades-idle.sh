#!/usr/bin/env bash
# The cost of the app's idle poll for news (api_novedades.php?desde=C with If-None-Match: "C",
# answered 304 after the session's look-up and one look into an index), as requests per
# second beside two yardsticks timed in the same run on the same service and customer: the
# mailbox address (api_casillero.php, a session and one customer read) and the customer's
# dashboard (api_paquetes.php, session, quotes and packages). Alternating rounds (idle poll,
# mailbox, dashboard, idle poll, ...); the medians are compared.
#
#   bench/service/novedades-idle.sh PATH/TO/tarnovela-service
#
# Settings, from the environment: DURATION (4s per round), ROUNDS (3), CONNECTIONS (32, the
# service's cap per client address: wrk's connections all come from 127.0.0.1, and those past
# the cap are closed as they open), THREADS (4, wrk's). Needs wrk and curl (scripts/setup.sh
# installs both).
set -euo pipefail
# shellcheck source=bench/service/service-lib.sh
source "$(dirname "$0")/service-lib.sh"
require_service "$@"
require_tools wrk curl
readonly service=$1
readonly duration=${DURATION:-4s} rounds=${ROUNDS:-3}
readonly connections=${CONNECTIONS:-32} threads=${THREADS:-4}

work=$(mktemp -d)
trap 'stop_service; rm -rf "$work"' EXIT

start_service
read -r id cookie < <(register 1)
for i in 1 2 3; do
    "$service" receive-package --db "$work/tarnovela.db" --email c1@example.com \
        --tracking "BENCH-$i" --descripcion "Caja $i" >/dev/null
done
"$service" set-package-state --db "$work/tarnovela.db" --tracking BENCH-1 --estado entregado \
    >/dev/null
reply=$(curl -sS --fail-with-body -H "Cookie: $cookie" "$service_url/api_novedades.php")
cursor=$(sed -n 's/.*"cursor" *: *\([0-9][0-9]*\).*/\1/p' <<<"$reply")
if [[ -z $cursor || $cursor == 0 ]]; then
    echo "$0: no cursor: $reply" >&2
    exit 1
fi
status=$(curl -sS -o /dev/null -w '%{http_code}' -H "Cookie: $cookie" \
    -H "If-None-Match: \"$cursor\"" "$service_url/api_novedades.php?desde=$cursor")
if [[ $status != 304 ]]; then
    echo "$0: the idle poll was answered $status, not 304" >&2
    exit 1
fi

# One wrk script per request; each fails the round on any answer but the expected one.
script() { # name method path expected-status [body]
    cat >"$work/$1.lua" <<LUA
wrk.method = "$2"
wrk.path = "$3"
wrk.headers["Cookie"] = "$cookie"
wrk.headers["If-None-Match"] = "\"$cursor\""
wrk.headers["Content-Type"] = "application/json"
wrk.body = ${5:-nil}
local unexpected = 0
response = function(status, headers, body)
    if status ~= $4 then unexpected = unexpected + 1 end
end
done = function(summary, latency, requests)
    io.write(string.format("RPS %f\nUNEXPECTED %d\n", summary.requests / (summary.duration / 1e6), unexpected))
end
LUA
}
script idle GET "/api_novedades.php?desde=$cursor" 304
script casillero POST /api_casillero.php 200 "'{\"user_id\":\"$id\"}'"
script dashboard GET "/api_paquetes.php?user_id=$id" 200

measure() { # name
    local out
    out=$(wrk -t "$threads" -c "$connections" -d "$duration" -s "$work/$1.lua" "$service_url")
    if [[ $(sed -n 's/^UNEXPECTED //p' <<<"$out") != 0 ]] || grep -q 'Socket errors' <<<"$out"; then
        echo "$0: $1 got unexpected answers or lost connections" >&2
        echo "$out" >&2
        exit 1
    fi
    sed -n 's/^RPS //p' <<<"$out" >>"$work/$1.rps"
}

for name in idle casillero dashboard; do # warm-up
    wrk -t "$threads" -c "$connections" -d 1s -s "$work/$name.lua" "$service_url" >/dev/null
done
for _ in $(seq "$rounds"); do
    for name in idle casillero dashboard; do
        measure "$name"
    done
done

spread() { sort -g "$1" | awk '{ v[NR] = $1 } END { printf "%.0f-%.0f", v[1], v[NR] }'; }
idle=$(median <"$work/idle.rps")
casillero=$(median <"$work/casillero.rps")
dashboard=$(median <"$work/dashboard.rps")
echo "Idle poll of the news feed (304), $connections connections, $rounds rounds of $duration:"
printf '  idle poll      %8.0f req/s (rounds %s)\n' "$idle" "$(spread "$work/idle.rps")"
printf '  mailbox        %8.0f req/s (rounds %s)   idle poll / mailbox   = %.2f\n' \
    "$casillero" "$(spread "$work/casillero.rps")" "$(awk -v a="$idle" -v b="$casillero" 'BEGIN { print a / b }')"
printf '  dashboard      %8.0f req/s (rounds %s)   idle poll / dashboard = %.2f\n' \
    "$dashboard" "$(spread "$work/dashboard.rps")" "$(awk -v a="$idle" -v b="$dashboard" 'BEGIN { print a / b }')"

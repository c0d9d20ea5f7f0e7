#!/usr/bin/env bash
# Runs the whole system on this machine: installs what is missing and builds (scripts/setup.sh),
# creates and seeds a local database on the first run, starts the service on 127.0.0.1:8080 (the
# app's base URL), opens the app, and stops the service when the app exits.
#
# The database lives in ${XDG_DATA_HOME:-$HOME/.local/share}/tarnovela-service/tarnovela.db and
# holds the demo customer demo@tarnovela.com with the password Demo-2026.
#
# The mail the service sends (password-reset links) goes to a local catch-all SMTP server
# (Debian's aiosmtpd on 127.0.0.1:8025) that keeps every mail as a file in
# ${XDG_DATA_HOME:-$HOME/.local/share}/tarnovela-service/correo/new/; when that port is taken,
# mail stays off and the service keeps it in its outbox (tarnovela-service outbox).
set -euo pipefail
cd "$(dirname "$0")/.."

readonly host=127.0.0.1
readonly port=8080
readonly smtp_port=8025

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
    echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so the app cannot open." >&2
    echo "To see every screen without a display, run the screenshot tour: scripts/tour.sh" >&2
    exit 2
fi

port_busy() {
    (exec 3<>"/dev/tcp/$host/${1:-$port}") 2>/dev/null
}

if port_busy; then
    echo "run.sh: port $port on $host is already in use; the service needs it." >&2
    echo "Stop whatever listens there (for example: ss -ltnp 'sport = :$port') and try again." >&2
    exit 1
fi

export BUILD_DIR=${BUILD_DIR:-build}
scripts/setup.sh

readonly service=$BUILD_DIR/service/tarnovela-service
readonly app=$BUILD_DIR/Tarnovela/tarnovela
readonly data_dir=${XDG_DATA_HOME:-$HOME/.local/share}/tarnovela-service
readonly db=$data_dir/tarnovela.db

mkdir -p "$data_dir"
chmod 700 "$data_dir"
if [[ ! -e $db ]]; then
    echo "Creating the demo database in $db"
    if ! "$service" seed-demo --db "$db"; then
        rm -f "$db" "$db-wal" "$db-shm"
        echo "run.sh: seeding the demo database failed." >&2
        exit 1
    fi
fi

# The build may have taken a while; look again before starting.
if port_busy; then
    echo "run.sh: port $port on $host is already in use; the service needs it." >&2
    exit 1
fi

service_out=$(mktemp)
service_pid=
smtp_pid=
stop_service() {
    for pid in $service_pid $smtp_pid; do
        if kill -0 "$pid" 2>/dev/null; then
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
    done
    rm -f "$service_out"
}
trap stop_service EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

readonly mail_dir=$data_dir/correo
mail_options=()
mail_note="Mail is off: port $smtp_port on $host is taken, so reset mails wait in the outbox ($service outbox --db $db)."
if ! port_busy "$smtp_port"; then
    mkdir -p "$mail_dir"/{tmp,new,cur}
    /usr/bin/python3 -m aiosmtpd -n --smtputf8 -l "$host:$smtp_port" -c aiosmtpd.handlers.Mailbox "$mail_dir" &
    smtp_pid=$!
    for _ in $(seq 50); do
        if port_busy "$smtp_port"; then
            mail_options=(--smtp "smtp://$host:$smtp_port" --mail-from no-responder@tarnovela.com)
            mail_note="Mail goes to a local SMTP server; read each mail as a file in $mail_dir/new/"
            break
        fi
        sleep 0.1
    done
fi

"$service" serve --listen "$host:$port" --db "$db" "${mail_options[@]}" >"$service_out" &
service_pid=$!

# The service announces itself on its first line of output once it listens.
for _ in $(seq 100); do
    if grep -q '^listening on' "$service_out"; then
        break
    fi
    if ! kill -0 "$service_pid" 2>/dev/null; then
        wait "$service_pid" || true
        service_pid=
        echo "run.sh: the service did not start (is port $port on $host in use?)." >&2
        exit 1
    fi
    sleep 0.1
done
if ! grep -q '^listening on' "$service_out"; then
    echo "run.sh: the service did not start listening within 10 seconds." >&2
    exit 1
fi

echo "Service on http://$host:$port/ (demo customer: demo@tarnovela.com / Demo-2026)"
echo "$mail_note"
echo "Opening the app; closing it stops the service."
status=0
"$app" || status=$?
exit "$status"

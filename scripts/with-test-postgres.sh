#!/usr/bin/env bash
# Runs a command beside a throw-away PostgreSQL server, then stops the server and deletes it.
#   scripts/with-test-postgres.sh ctest --test-dir build -R postgres
# The cluster lives in a temporary folder (made with initdb, fsync off: it only holds test
# data), listens on a free loopback port and on a Unix socket in that folder, and trusts local
# connections. PostgreSQL refuses to run as root, so under root it runs as the system user
# tarnovela-pg, created when missing. The command sees the server's URL in
# TARNOVELA_TEST_POSTGRES; each suite creates its own databases on it.
set -euo pipefail

if (($# == 0)); then
    echo "usage: $0 COMMAND [ARGUMENT...]" >&2
    exit 2
fi

bindir=
for candidate in /usr/lib/postgresql/15/bin $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -rV); do
    if [[ -x $candidate/initdb && -x $candidate/pg_ctl ]]; then
        bindir=$candidate
        break
    fi
done
if [[ -z $bindir ]]; then
    echo "$0: PostgreSQL's server is missing (scripts/setup.sh installs it)" >&2
    exit 1
fi

readonly host=127.0.0.1
readonly superuser=tarnovela
dir=$(mktemp -d)
as_server=()
if [[ $(id -u) -eq 0 ]]; then
    if ! id tarnovela-pg >/dev/null 2>&1; then
        useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
            tarnovela-pg
    fi
    chown tarnovela-pg: "$dir"
    as_server=(setpriv --reuid=tarnovela-pg --regid=tarnovela-pg --init-groups --)
    if ! "${as_server[@]}" test -w "$dir"; then
        echo "$0: the user tarnovela-pg cannot reach $dir; set TMPDIR to a folder it can" >&2
        exit 1
    fi
fi
# A Unix socket's path has a small limit; past it the server listens on TCP alone.
socket_dir=$dir
if ((${#dir} > 80)); then
    socket_dir=
fi

started=
cleanup() {
    if [[ -n $started ]]; then
        "${as_server[@]}" "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 ||
            true
    fi
    rm -rf "$dir"
}
trap cleanup EXIT

# The server user may not enter the caller's working folder, so every step starts in its own.
(cd "$dir" && "${as_server[@]}" "$bindir/initdb" -D "$dir/data" -U "$superuser" \
    --auth=trust --encoding=UTF8 --locale=C.UTF-8 --no-sync >"$dir/initdb.log" 2>&1) || {
    cat "$dir/initdb.log" >&2
    exit 1
}

port=
for _ in $(seq 20); do
    candidate=$((20000 + RANDOM % 40000))
    if (exec 3<>"/dev/tcp/$host/$candidate") 2>/dev/null; then
        continue # taken
    fi
    if (cd "$dir" && "${as_server[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
        -t 60 -o "-p $candidate -k '$socket_dir' -c listen_addresses=$host -c max_connections=400 \
        -c fsync=off -c synchronous_commit=off -c full_page_writes=off" start >/dev/null); then
        port=$candidate
        started=1
        break
    fi
done
if [[ -z $port ]]; then
    echo "$0: the PostgreSQL test server did not start" >&2
    cat "$dir/server.log" >&2 || true
    exit 1
fi

export TARNOVELA_TEST_POSTGRES="postgresql://$superuser@$host:$port/postgres"
status=0
"$@" || status=$?
exit "$status"

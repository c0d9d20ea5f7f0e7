#!/usr/bin/env bash
# Logins while profile photos are being checked: the median time of a login with 16 photo
# uploads in flight (16 customers, each sending its next photo as soon as the last is
# answered), over the median time of a login alone, in alternating rounds (alone, with
# uploads, alone, ...). The photo is a 4096 × 4096 progressive JPEG of 19 scans, the costliest
# shape the service takes; the logins pay the service's real Argon2id cost. Goal: at most 1.5.
#
#   bench/service/photo-starvation.sh PATH/TO/tarnovela-service
#
# Settings, from the environment: ROUNDS (5 of each), LOGINS (15 per round), UPLOADS (16).
# Needs curl and cjpeg (libjpeg-turbo-progs; scripts/setup.sh installs both).
set -euo pipefail

if (($# != 1)) || [[ ! -x $1 ]]; then
    echo "usage: $0 PATH/TO/tarnovela-service" >&2
    exit 2
fi
readonly service=$1
readonly rounds=${ROUNDS:-5}
readonly logins=${LOGINS:-15}
readonly uploads=${UPLOADS:-16}
for tool in curl cjpeg; do
    if ! command -v "$tool" >/dev/null; then
        echo "$0: $tool is missing (scripts/setup.sh installs it)" >&2
        exit 1
    fi
done

work=$(mktemp -d)
upload_pids=()
stop_uploads() {
    rm -f "$work/uploading"
    for pid in "${upload_pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    upload_pids=()
}
cleanup() {
    stop_uploads
    stop_service
    rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=bench/service/service-lib.sh
source "$(dirname "$0")/service-lib.sh"

# --- the photo: smooth bands, 19 scans -----------------------------------------------------
LC_ALL=C awk 'BEGIN { for (i = 0; i < 4096; i++)
    printf "%c%c%c", 1 + int(i / 16) % 255, 128, 255 - int(i / 16) % 255 }' >"$work/rows"
for _ in $(seq 12); do
    cat "$work/rows" "$work/rows" >"$work/rows2"
    mv "$work/rows2" "$work/rows"
done
{
    printf 'P6\n4096 4096\n255\n'
    cat "$work/rows"
} >"$work/photo.ppm"
rm "$work/rows"
cat >"$work/scans" <<'SCANS'
0,1,2: 0-0, 0, 1;
0: 1-2, 0, 2;   0: 3-5, 0, 2;   0: 6-9, 0, 2;   0: 10-14, 0, 2;
0: 15-20, 0, 2; 0: 21-27, 0, 2; 0: 28-35, 0, 2; 0: 36-63, 0, 2;
2: 1-31, 0, 1;  2: 32-63, 0, 1; 1: 1-63, 0, 1;
0: 1-31, 2, 1;  0: 32-63, 2, 1;
0,1,2: 0-0, 1, 0;
2: 1-63, 1, 0;  1: 1-63, 1, 0;  0: 1-31, 1, 0;  0: 32-63, 1, 0;
SCANS
cjpeg -quality 75 -scans "$work/scans" "$work/photo.ppm" >"$work/photo.jpg"
rm "$work/photo.ppm"
photo_bytes=$(stat -c %s "$work/photo.jpg")

# --- the service and its customers ----------------------------------------------------------
start_service
read -r _ _ < <(register 0)
for i in $(seq "$uploads"); do
    read -r id cookie < <(register "$i")
    {
        printf '{"user_id":%s,"nombre":"","email":"","password":"","avatar_base64":"' "$id"
        base64 -w0 "$work/photo.jpg"
        printf '"}'
    } >"$work/photo-$i.json"
    echo "$cookie" >"$work/cookie-$i"
done
status=$(curl -s -o /dev/null -w '%{http_code}' -H "Cookie: $(cat "$work/cookie-1")" \
    -H 'Content-Type: application/json' --data-binary "@$work/photo-1.json" \
    "$service_url/api_perfil.php")
if [[ $status != 200 ]]; then
    echo "$0: the photo was refused ($status)" >&2
    exit 1
fi

login_times() { # file
    for _ in $(seq "$logins"); do
        curl -sS -o /dev/null -w '%{time_total}\n' -H 'Content-Type: application/json' \
            --data '{"email":"c0@example.com","password":"Bench-2026!"}' \
            "$service_url/api_login.php"
    done >"$1"
}
start_uploads() {
    touch "$work/uploading"
    for i in $(seq "$uploads"); do
        (
            while [[ -e $work/uploading ]]; do
                curl -s -o /dev/null -w '%{http_code}\n' -H "Cookie: $(cat "$work/cookie-$i")" \
                    -H 'Content-Type: application/json' --data-binary "@$work/photo-$i.json" \
                    "$service_url/api_perfil.php" >>"$work/uploads-$i"
            done
        ) &
        upload_pids+=($!)
    done
    # Until every uploader has had a photo answered, so that all are in flight.
    for i in $(seq "$uploads"); do
        until [[ -s $work/uploads-$i ]]; do sleep 0.05; done
    done
}

login_times "$work/warm"
ratios=()
for round in $(seq "$rounds"); do
    login_times "$work/alone-$round"
    rm -f "$work"/uploads-*
    start_uploads
    login_times "$work/busy-$round"
    stop_uploads
    alone=$(median <"$work/alone-$round")
    busy=$(median <"$work/busy-$round")
    ratios+=("$(awk -v a="$alone" -v b="$busy" 'BEGIN { printf "%.2f", b / a }')")
    printf 'round %d: login alone %.1f ms, with %d uploads %.1f ms, ratio %s\n' "$round" \
        "$(awk -v v="$alone" 'BEGIN { print v * 1000 }')" "$uploads" \
        "$(awk -v v="$busy" 'BEGIN { print v * 1000 }')" "${ratios[-1]}"
done
answered=$(cat "$work"/uploads-* | grep -c '^200$' || true)
refused=$(cat "$work"/uploads-* | grep -vc '^200$' || true)
median_ratio=$(printf '%s\n' "${ratios[@]}" | median)
spread=$(printf '%s\n' "${ratios[@]}" | sort -g | sed -n '1p;$p' | paste -sd' ' | sed 's/ / to /')
echo
echo "photo: ${photo_bytes} bytes, 4096x4096, 19 scans; last round's uploads: $answered answered 200, $refused otherwise"
echo "login with $uploads photo uploads in flight / login alone: median $median_ratio over $rounds rounds ($spread); goal at most 1.5"

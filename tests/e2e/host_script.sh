#!/usr/bin/env bash
# Runs tavolex headless with UI scripts: a good one must exit 0 with its screenshots, a bad
# line must stop with status 2 naming the file and line.
set -uo pipefail
tavolex="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Width and height from a PNG's header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'; }

cat > "$work/good.txt" <<SCRIPT
# start, look around, turn the device
wait 200
tap 160 240
screenshot $work/portrait.png
resize 480 320
wait 50
screenshot $work/landscape.png
SCRIPT
"$tavolex" --headless --script "$work/good.txt" || fail "good script exited with $?"
[ -f "$work/portrait.png" ] || fail "no portrait screenshot"
[ "$(png_size "$work/portrait.png")" = "320x480" ] || fail "portrait is $(png_size "$work/portrait.png")"
[ "$(png_size "$work/landscape.png")" = "480x320" ] || fail "landscape is $(png_size "$work/landscape.png")"

printf 'wait 10\ntap 1 2\nfly away\nscreenshot %s/never.png\n' "$work" > "$work/bad.txt"
err=$("$tavolex" --headless --script "$work/bad.txt" 2>&1)
status=$?
[ "$status" -eq 2 ] || fail "bad script exited with $status"
[[ "$err" == *"$work/bad.txt:3: unknown step 'fly'"* ]] || fail "message was: $err"
[ ! -e "$work/never.png" ] || fail "a bad script ran"

"$tavolex" --headless --size 12 >/dev/null 2>&1
[ $? -eq 2 ] || fail "a malformed size was accepted"
echo "ok"

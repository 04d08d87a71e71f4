#!/usr/bin/env bash
# Runs tavolex with UI scripts, headless and (where Xvfb is installed) in a window: a good
# script must exit 0 with its screenshots, a bad line must stop with status 2 naming the file
# and line. Every run keeps to this machine and to a data folder of its own.
set -uo pipefail
tavolex_bin="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
keep_here=(--interface 127.0.0.1 --group "e2e-host-$$" --data-dir "$work/data")
tavolex() { "$tavolex_bin" "${keep_here[@]}" "$@"; }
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
tavolex --headless --script "$work/good.txt" || fail "good script exited with $?"
[ -f "$work/portrait.png" ] || fail "no portrait screenshot"
[ "$(png_size "$work/portrait.png")" = "320x480" ] || fail "portrait is $(png_size "$work/portrait.png")"
[ "$(png_size "$work/landscape.png")" = "480x320" ] || fail "landscape is $(png_size "$work/landscape.png")"

printf 'wait 10\ntap 1 2\nfly away\nscreenshot %s/never.png\n' "$work" > "$work/bad.txt"
err=$(tavolex --headless --script "$work/bad.txt" 2>&1)
status=$?
[ "$status" -eq 2 ] || fail "bad script exited with $status"
[[ "$err" == *"$work/bad.txt:3: unknown step 'fly'"* ]] || fail "message was: $err"
[ ! -e "$work/never.png" ] || fail "a bad script ran"

tavolex --headless --size 12 >/dev/null 2>&1
[ $? -eq 2 ] || fail "a malformed size was accepted"

tavolex --symbols "$work/symbols.png" || fail "the contact sheet exited with $?"
[ -s "$work/symbols.png" ] || fail "no contact sheet"

# The same script in a real window, on a virtual display. The window system's libraries (X11,
# D-Bus) keep process-long state the leak checker reports; the headless runs above check ours.
if command -v xvfb-run >/dev/null; then
  rm -f "$work/portrait.png" "$work/landscape.png"
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" xvfb-run -a -s "-screen 0 1024x768x24" "$tavolex_bin" "${keep_here[@]}" --script "$work/good.txt" ||
    fail "windowed run exited with $?"
  [ "$(png_size "$work/landscape.png")" = "480x320" ] || fail "windowed landscape is $(png_size "$work/landscape.png")"
fi
echo "ok"

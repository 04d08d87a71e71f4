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
# Without --size the stage is the phone's own 640x960.
tavolex --headless --script "$work/good.txt" || fail "good script exited with $?"
[ -f "$work/portrait.png" ] || fail "no portrait screenshot"
[ "$(png_size "$work/portrait.png")" = "640x960" ] || fail "portrait is $(png_size "$work/portrait.png")"
[ "$(png_size "$work/landscape.png")" = "480x320" ] || fail "landscape is $(png_size "$work/landscape.png")"

printf 'wait 10\ntap 1 2\nfly away\nscreenshot %s/never.png\n' "$work" > "$work/bad.txt"
err=$(tavolex --headless --script "$work/bad.txt" 2>&1)
status=$?
[ "$status" -eq 2 ] || fail "bad script exited with $status"
[[ "$err" == *"$work/bad.txt:3: unknown step 'fly'"* ]] || fail "message was: $err"
[ ! -e "$work/never.png" ] || fail "a bad script ran"

# No finger touches beyond the stage: a tap there stops the script with its line.
printf 'wait 10\nresize 480 320\ntap 100 400\nscreenshot %s/never.png\n' "$work" > "$work/off.txt"
err=$(tavolex --headless --script "$work/off.txt" 2>&1)
status=$?
[ "$status" -eq 2 ] || fail "a tap off the stage exited with $status"
[[ "$err" == *"$work/off.txt:3: (100, 400) is outside the 480x320 stage"* ]] || fail "message was: $err"
[ ! -e "$work/never.png" ] || fail "the script went on after a tap off the stage"

# Bad command lines: status 2 and a message that names the program.
for bad in "--size 12" "--interface 0.0.0.0" "--interface 192.0.2.1" "--symbols $work/sheet.jpg" "--zoom 0"; do
  # shellcheck disable=SC2086
  err=$("$tavolex_bin" $bad 2>&1 >/dev/null)
  status=$?
  [ "$status" -eq 2 ] || fail "'$bad' exited with $status"
  [[ "$err" == "tavolex: "* ]] || fail "'$bad' said: $err"
done
[[ "$("$tavolex_bin" --interface 0.0.0.0 2>&1)" == *"not an address of this machine"* ]] || fail "no clear word on --interface"

tavolex --symbols "$work/symbols.png" || fail "the contact sheet exited with $?"
[ -s "$work/symbols.png" ] || fail "no contact sheet"

# The same script in a real window, on a virtual display. The window system's libraries (X11,
# D-Bus) keep process-long state the leak checker reports; the headless runs above check ours.
if command -v xvfb-run >/dev/null; then
  rm -f "$work/portrait.png" "$work/landscape.png"
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" xvfb-run -a -s "-screen 0 1024x768x24" "$tavolex_bin" "${keep_here[@]}" --script "$work/good.txt" ||
    fail "windowed run exited with $?"
  [ "$(png_size "$work/portrait.png")" = "640x960" ] || fail "windowed portrait is $(png_size "$work/portrait.png")"
  [ "$(png_size "$work/landscape.png")" = "480x320" ] || fail "windowed landscape is $(png_size "$work/landscape.png")"
fi
echo "ok"

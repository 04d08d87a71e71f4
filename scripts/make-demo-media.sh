#!/usr/bin/env bash
# Makes a small demo song folder and sound folder for tavoserve from synthesized tones:
#   make-demo-media.sh DIR   ->   DIR/songs/*.mp3 (with ID3 titles and artists), DIR/sounds/*.mp3
# Needs sox and lame (scripts/install-deps.sh). Files already there are left as they are.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 DIR" >&2
  exit 2
fi
out=$1
mkdir -p "$out/songs" "$out/sounds"

# name | title | artist | tone (sox synth arguments) | seconds
songs=(
  "sommerabend.mp3|Sommerabend|Die Grillmeister|sine 440 sine 554|3"
  "tanz_im_hof.mp3|Tanz im Hof|Kapelle Kellerassel|square 330 square 392|3"
  "letzte_runde.mp3|Letzte Runde|Die Grillmeister|triangle 262 triangle 330|3"
  "ohne.titel.mp3|||sine 220|2"
)
sounds=(
  "air_horn.mp3|sawtooth 311|1"
  "applaus.mp3|whitenoise|1"
  "tusch.mp3|square 523 square 659|1"
)

make_mp3() {  # target seconds tags... -- synth args...
  local target=$1 seconds=$2
  shift 2
  local tags=()
  while [ "$1" != "--" ]; do tags+=("$1"); shift; done
  shift
  [ -s "$target" ] && return 0
  local tmp="$target.tmp.$$"
  # Write next to the target and rename, so an interrupted run leaves no half file.
  sox -q -n -r 44100 -c 2 -b 16 "$tmp.wav" synth "$seconds" "$@" fade 0.05 "$seconds" 0.2 vol 0.5
  lame --quiet -b 96 "${tags[@]}" "$tmp.wav" "$tmp"
  rm -f "$tmp.wav"
  mv "$tmp" "$target"
}

for entry in "${songs[@]}"; do
  IFS='|' read -r name title artist tone seconds <<<"$entry"
  tags=()
  [ -n "$title" ] && tags+=(--tt "$title")
  [ -n "$artist" ] && tags+=(--ta "$artist")
  # shellcheck disable=SC2086  # the tone is a list of synth arguments
  make_mp3 "$out/songs/$name" "$seconds" "${tags[@]}" -- $tone
done

for entry in "${sounds[@]}"; do
  IFS='|' read -r name tone seconds <<<"$entry"
  # shellcheck disable=SC2086
  make_mp3 "$out/sounds/$name" "$seconds" -- $tone
done

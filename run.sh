#!/usr/bin/env bash
# Installs what is missing, builds, and starts a whole party on this machine: the server peer
# tavoserve with a small demo song and sound folder, and the application, both on 127.0.0.1.
# Extra arguments go to tavolex (for example --headless --script FILE, or --size 480x320);
# --group and --interface go to tavoserve as well. Relative paths are taken from the folder
# run.sh is started in. SIGINT, SIGTERM and SIGHUP end both programs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build" -j "$(nproc)" --target tavolex tavoserve

demo="$here/build/demo-media"
"$here/scripts/make-demo-media.sh" "$demo" >/dev/null
mkdir -p "$demo/inbox"

# Both programs meet in one group on one interface: 127.0.0.1 unless the caller names another.
shared=()
app_args=()
interface_given=
while [ $# -gt 0 ]; do
  case "$1" in
    --group | --interface)
      [ $# -ge 2 ] || { echo "run.sh: $1 needs a value" >&2; exit 2; }
      shared+=("$1" "$2")
      [ "$1" = --interface ] && interface_given=1
      shift 2
      ;;
    --group=* | --interface=*)
      shared+=("${1%%=*}" "${1#*=}")
      [ "${1%%=*}" = --interface ] && interface_given=1
      shift
      ;;
    *)
      app_args+=("$1")
      shift
      ;;
  esac
done
[ -n "$interface_given" ] || shared+=(--interface 127.0.0.1)

server= app=
stop_both() {
  trap - INT TERM HUP EXIT
  [ -z "$app" ] || kill -TERM "$app" 2>/dev/null || true
  [ -z "$server" ] || kill -TERM "$server" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap 'stop_both; exit 130' INT
trap 'stop_both; exit 143' TERM
trap 'stop_both; exit 129' HUP
trap stop_both EXIT

"$here/build/tavoserve/tavoserve" "${shared[@]}" --songs "$demo/songs" --sounds "$demo/sounds" \
  --inbox "$demo/inbox" &
server=$!

# Without a camera device the photo road still works, with the synthetic camera picture.
camera=()
if ! compgen -G '/dev/video*' >/dev/null && [[ " ${app_args[*]-} " != *" --camera"* ]]; then
  echo "run.sh: no camera device found; photos come from the synthetic camera (--camera pattern)"
  camera=(--camera pattern)
fi
"$here/build/src/tavolex" "${shared[@]}" ${camera[@]+"${camera[@]}"} ${app_args[@]+"${app_args[@]}"} &
app=$!
status=0
wait "$app" || status=$?
app=
exit "$status"

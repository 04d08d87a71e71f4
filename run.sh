#!/usr/bin/env bash
# Installs what is missing, builds, and starts a whole party on this machine: the server peer
# tavoserve with a small demo song and sound folder, and the application, both on 127.0.0.1.
# Extra arguments go to tavolex (for example --headless --script FILE, or --size 480x320).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target tavolex tavoserve

demo=build/demo-media
./scripts/make-demo-media.sh "$demo" >/dev/null
mkdir -p "$demo/inbox"

./build/tavoserve/tavoserve --interface 127.0.0.1 --songs "$demo/songs" --sounds "$demo/sounds" \
  --inbox "$demo/inbox" &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT

# Without a camera device the photo road still works, with the synthetic camera picture.
camera=()
if ! compgen -G '/dev/video*' >/dev/null && [[ " $* " != *" --camera"* ]]; then
  echo "run.sh: no camera device found; photos come from the synthetic camera (--camera pattern)"
  camera=(--camera pattern)
fi
./build/src/tavolex --interface 127.0.0.1 "${camera[@]}" "$@"

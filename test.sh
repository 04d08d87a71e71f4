#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once plainly, once under
# AddressSanitizer and UndefinedBehaviorSanitizer. TAVOLEX_JOBS sets how many compile and
# test jobs run at once (default: one per core), for machines shared with others.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
jobs=${TAVOLEX_JOBS:-$(nproc)}
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "test.sh: TAVOLEX_JOBS must be a whole number above 0" >&2; exit 2; }

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVOLEX_BENCH=ON >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVOLEX_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
# fontconfig keeps its caches for the life of the process behind pointers the leak checker
# cannot follow; everything else must be leak-free.
export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
export UBSAN_OPTIONS=print_stacktrace=1
(cd build-asan && ctest --output-on-failure -j "$jobs")

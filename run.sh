#!/usr/bin/env bash
# Builds the emulator (installing missing Debian packages) and runs it.
# Only what runs is built here: the window with the ROM images, or without
# Qt the headless tool; ./test.sh builds the tests and benchmarks.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ >/dev/null
if cmake --build build --target help | grep -q '^kavor: '; then
  cmake --build build --target kavor
  exec build/bin/kavor
else
  cmake --build build --target kavor-headless
  echo "The window is not built (no Qt); running the machine headless instead."
  exec build/bin/kavor-headless --frames 100 --screen
fi

#!/usr/bin/env bash
# Builds the emulator (installing missing Debian packages) and runs it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ >/dev/null
cmake --build build
if [ -x build/bin/kavor ]; then
  exec build/bin/kavor
else
  echo "The window is not built yet; running the machine headless instead."
  exec build/bin/kavor-headless --frames 100 --screen
fi

#!/usr/bin/env bash
# Builds everything and runs every test: the optimised build, the same tests
# under AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzzers for a
# bounded time. Installs missing Debian packages first.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
jobs=$(nproc)
werror=OFF; [ -n "${CI:-}" ] && werror=ON
fuzz_seconds=${KAVOR_FUZZ_SECONDS:-60}
common=(-G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKAVOR_WERROR=$werror)

echo "== optimised build"
cmake -S . -B build "${common[@]}" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

echo "== sanitizer build"
cmake -S . -B build-asan "${common[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVOR_SANITIZE=ON -DKAVOR_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j "$jobs")

echo "== fuzzers, ${fuzz_seconds} s each"
cmake -S . -B build-fuzz "${common[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVOR_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$jobs"
scripts/run-fuzzers.sh build-fuzz/bin "$fuzz_seconds"

#!/usr/bin/env bash
# Builds everything and runs every test: the optimised build, the same tests
# under AddressSanitizer and UndefinedBehaviorSanitizer, the fuzzers for a
# bounded time, then the web page in headless Chromium. Installs missing Debian packages first.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
jobs=$(nproc)
werror=OFF; [ -n "${CI:-}" ] && werror=ON
fuzz_seconds=${KAVOR_FUZZ_SECONDS:-60}
# The optimised build uses gcc, whose code for the CPU loop measures fastest;
# the sanitizer and fuzz builds use clang, so both compilers check the code.
gcc=(-G Ninja -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DKAVOR_WERROR=$werror)
clang=(-G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKAVOR_WERROR=$werror)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
passed=0; failed=0

# Runs ctest in build dir $1 and adds its counts to the totals.
run_ctest() {
  local status=0
  (cd "$1" && ctest --output-on-failure -j "$jobs") 2>&1 | tee "$log" || status=1
  local line total bad
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [ -n "$line" ]; then
    bad=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
    passed=$((passed + total - bad)); failed=$((failed + bad))
  elif [ $status -ne 0 ]; then
    failed=$((failed + 1))
  fi
  return 0
}

echo "== optimised build"
cmake -S . -B build "${gcc[@]}" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs"
run_ctest build

echo "== sanitizer build"
cmake -S . -B build-asan "${clang[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVOR_SANITIZE=ON -DKAVOR_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=0 run_ctest build-asan

echo "== fuzzers, ${fuzz_seconds} s each"
cmake -S . -B build-fuzz "${clang[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVOR_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$jobs"
fuzz_out=$(scripts/run-fuzzers.sh build-fuzz/bin "$fuzz_seconds" || true)
echo "$fuzz_out"
passed=$((passed + $(grep -c ': ok$' <<<"$fuzz_out" || true)))
failed=$((failed + $(grep -c ': FAILED$' <<<"$fuzz_out" || true)))

echo "== web page in headless Chromium"
# The page built with emscripten, its tests driven through puppeteer-core
# (pinned in tests/web/package-lock.json; it never downloads a browser),
# against the optimised build's kavor-headless.
web_status=0
KAVOR_JOBS=$jobs scripts/build-web.sh || web_status=1
if [ $web_status -eq 0 ]; then
  # Installed again only when the lock file changed since the last install.
  (cd tests/web && if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
     PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --silent; fi) || web_status=1
fi
if [ $web_status -eq 0 ]; then
  KAVOR_HEADLESS=$PWD/build/bin/kavor-headless node tests/web/run-tests.js 2>&1 | tee "$log" || true
  line=$(grep -E '^web tests: [0-9]+ passed, [0-9]+ failed' "$log" | tail -n 1 || true)
  if [ -n "$line" ]; then
    passed=$((passed + $(sed -E 's/^web tests: ([0-9]+) passed.*/\1/' <<<"$line")))
    failed=$((failed + $(sed -E 's/.* ([0-9]+) failed$/\1/' <<<"$line")))
  else
    failed=$((failed + 1))
  fi
else
  echo "the page could not be built or its test packages installed"
  failed=$((failed + 1))
fi

echo "test.sh: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

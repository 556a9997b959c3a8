#!/usr/bin/env bash
# ./run.sh builds only what it runs: the window (whose target brings the ROM
# images), or the headless tool where the build has no window; never the
# tests and benchmarks, which ./test.sh builds. Run against a copy of the
# script with cmake, the package check and the programs stood in for, so
# that each build command it gives is recorded.
#
#   tests/scripts/RunScriptTest.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

# One case: $1 is "window" or "headless", the targets the build offers.
run_case() {
  local kind=$1 tree="$work/$1"
  mkdir -p "$tree/scripts" "$tree/build/bin" "$tree/stub"
  cp "$source_dir/run.sh" "$tree/run.sh"
  printf '#!/bin/sh\nexit 0\n' >"$tree/scripts/deps.sh"
  cat >"$tree/stub/cmake" <<STUB
#!/bin/sh
echo "\$*" >>"$tree/cmake.log"
case "\$*" in
  *"--target help"*)
    [ "$kind" = window ] && echo "kavor: phony"
    echo "kavor-headless: phony"; echo "kavor_roms: phony"; echo "machine_test: phony" ;;
esac
exit 0
STUB
  for program in kavor kavor-headless; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/ran.log"\n' "$program" "$tree" >"$tree/build/bin/$program"
  done
  chmod +x "$tree/scripts/deps.sh" "$tree/stub/cmake" "$tree/build/bin/kavor" "$tree/build/bin/kavor-headless"
  PATH="$tree/stub:$PATH" bash "$tree/run.sh" >"$tree/out.log" 2>&1 || fail "$kind: run.sh failed: $(cat "$tree/out.log")"
  builds=$(grep -- '--build' "$tree/cmake.log" | grep -v -- '--target help' || true)
  echo "$kind builds: $builds"
  echo "$kind ran: $(cat "$tree/ran.log")"
}

run_case window
[ "$builds" = "--build build --target kavor" ] || fail "the window's run builds \"$builds\""
grep -q '^kavor $' "$work/window/ran.log" || fail "the window did not start"

run_case headless
[ "$builds" = "--build build --target kavor-headless" ] || fail "the headless run builds \"$builds\""
grep -q '^kavor-headless --frames 100 --screen' "$work/headless/ran.log" || fail "the headless tool did not start"
echo "PASS"

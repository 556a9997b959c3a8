#!/usr/bin/env bash
# Builds the Kavor's web page into build-web/:
#   build-web/kavor.html  one self-contained file (the WebAssembly machine and
#                         our ROM images inside it) that works opened from disk
#   build-web/site/       the same page as separate static files for any web
#                         server (index.html, kavor.css, kavor.js,
#                         kavor-core.js, kavor-core.wasm)
# The firmware and the screen's text table are made by a host build in
# build-web/host; the machine is compiled with Debian's emscripten.
# Installs the Debian packages it needs when any is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

pkgs=(cmake ninja-build g++ pkg-config cc65 libgtest-dev libgmock-dev emscripten)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
fi

out=$root/build-web
host=$out/host
jobs=${KAVOR_JOBS:-$(nproc)}
mkdir -p "$out/obj" "$out/site"

echo "== firmware and text table (host build)"
cmake -S . -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVOR_GUI=OFF -DKAVOR_BENCH=OFF >/dev/null
cmake --build "$host" -j "$jobs" --target kavor_roms machine kavorfiles >/dev/null
roms=(CHRGEN.rom BAS01.rom BAS02.rom BAS03.rom BAS04.rom EXMD.rom Velmon.rom)
mkdir -p "$out/roms"
for r in "${roms[@]}"; do cp "$host/bin/$r" "$out/roms/$r"; done

echo "== machine (emscripten)"
# Debian's emscripten finds its JavaScript tools' acorn here.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
# The machine whole (but the debugger's controller, which the page has no
# use for), the files it reads and writes, and the page's interface.
sources=(cpu6502/cpu6502.cpp $(ls machine/*.cpp | grep -v '^machine/Debugger.cpp$')
         files/Snapshot.cpp files/KeyScript.cpp files/BasicProgram.cpp
         web/KavorWeb.cpp)
# The CPU's run loop in its labels form: WebAssembly's tail calls need a
# newer toolchain than Debian's. No link-time optimisation: it would let
# the bus functions inline into the run loop, but in Chromium the page built
# with -flto ran no faster (about 850 emulated MHz either way, frames back
# to back) and its WebAssembly was 5 % larger.
cxxflags=(-std=c++20 -O3 -DKAVOR_CPU_TAIL_CALLS=0 -Wall -Wextra -Wpedantic -I "$root" -I "$host/machine" -I "$host/files")
# An object is made again when its source or any file it included (its .d
# file) is newer, or when the tree's files or this script changed (a header
# that appeared can change what __has_include finds). Every header counts:
# an object left from before a change to TMachine's fields reads them at
# their old offsets (a kwFrame from before one saw FrameCount never move).
manifest=$out/obj/sources.txt
{ printf '%s\n' "${cxxflags[@]}"; ls cpu6502 machine files web; } >"$manifest.new"
if ! cmp -s "$manifest.new" "$manifest"; then rm -f "$out"/obj/*.o; fi
mv "$manifest.new" "$manifest"
stale() {  # object, dependency file
  [ ! -f "$1" ] || [ ! -f "$2" ] || [ "$0" -nt "$1" ] && return 0
  local dep
  for dep in $(sed -e 's/\\$//' -e 's/^[^:]*://' "$2"); do
    [ "$dep" -nt "$1" ] && return 0
  done
  return 1
}
objects=()
for s in "${sources[@]}"; do
  o=$out/obj/$(echo "$s" | tr / _).o
  if stale "$o" "${o%.o}.d"; then
    em++ "${cxxflags[@]}" -MMD -MF "${o%.o}.d" -c "$s" -o "$o" &
  fi
  objects+=("$o")
  while [ "$(jobs -r | wc -l)" -ge "$jobs" ]; do wait -n; done
done
wait
exports=$(grep -o 'EMSCRIPTEN_KEEPALIVE [^(]*(' web/KavorWeb.cpp | sed -E 's/.* \**([A-Za-z0-9_]+)\($/_\1/')
exports=$(paste -sd, - <<<"$exports")
linkflags=(-O3 -sMODULARIZE=1 -sEXPORT_NAME=KavorCore -sALLOW_MEMORY_GROWTH=1
           -sENVIRONMENT=web -sFILESYSTEM=1
           "-sEXPORTED_FUNCTIONS=[_malloc,_free,$exports]"
           "-sEXPORTED_RUNTIME_METHODS=[FS,UTF8ToString,stringToUTF8,lengthBytesUTF8,HEAPU8,HEAP32]"
           --embed-file "$out/roms@/roms")
# The site: the WebAssembly beside its loader.
em++ "${objects[@]}" "${linkflags[@]}" -o "$out/site/kavor-core.js"
# The single file: the same, with the WebAssembly inside the loader.
em++ "${objects[@]}" "${linkflags[@]}" -sSINGLE_FILE=1 -o "$out/obj/kavor-core-single.js"

echo "== page"
cp web/kavor.css web/kavor.js "$out/site/"
node web/assemble.js web/index.html "$out/site" "$out/obj/kavor-core-single.js" "$out/site/index.html" "$out/kavor.html"
echo "Built $out/kavor.html and $out/site/"

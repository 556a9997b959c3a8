#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
set -euo pipefail
# Beside the build's own: fonts-wine for the window font (Tahoma),
# qt6-translations-l10n for Qt's Croatian dialogs, and xvfb, openbox,
# xdotool and x11-utils for the window tests under a window manager;
# emscripten for the web page's build and chromium for its browser tests.
pkgs=(cmake ninja-build g++ clang libclang-rt-14-dev pkg-config cc65
      qt6-base-dev libsdl2-dev libgtest-dev libgmock-dev libbenchmark-dev
      fonts-wine qt6-translations-l10n xvfb openbox xdotool x11-utils
      dpkg-dev appstream desktop-file-utils emscripten chromium)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"

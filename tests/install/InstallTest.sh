#!/usr/bin/env bash
# The installed program, away from the build: installs the build folder into
# a staging prefix ("install") or builds and unpacks the .deb ("deb"), moves
# the tree to a folder of its own, makes the ROM images read-only as a
# system's are, and runs kavor-headless from there (as "nobody" when run by
# root) with the build and source folders hidden (a private mount namespace,
# where the system allows one). It must find our ROM images in
# share/kavor/roms, open them read-only, and show the monitor's banner and
# prompt. The window program, run offscreen from there, must load Qt's
# Croatian catalogue.
#
# Usage: InstallTest.sh install|deb BUILD_DIR SOURCE_DIR GUI(ON|OFF)
set -euo pipefail
mode=$1 build=$(realpath "$2") source=$(realpath "$3") gui=$4
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
roms=(CHRGEN.rom BAS01.rom BAS02.rom BAS03.rom BAS04.rom EXMD.rom Velmon.rom)
app=hr.kavor.Emulator

case $mode in
  install)
    "${CMAKE:-cmake}" --install "$build" --prefix "$work/stage" >/dev/null
    mkdir "$work/moved"
    mv "$work/stage" "$work/moved/usr"
    ;;
  deb)
    "${CPACK:-cpack}" --config "$build/CPackConfig.cmake" -G DEB -B "$work/pkg" >/dev/null
    debs=("$work"/pkg/*.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb"
    deb=${debs[0]}
    info=$(dpkg-deb --info "$deb")
    contents=$(dpkg-deb --contents "$deb" | awk '{print $NF}')
    depends=$(dpkg-deb --field "$deb" Depends)
    echo "Depends: $depends"
    depends_names=$(tr ',|' '\n\n' <<<"$depends" | awk '{print $1}')
    # The shared libraries the programs link, by their Debian packages.
    needed=(libc6 libstdc++6)
    [ "$gui" = ON ] && needed+=(libqt6core6 libqt6gui6 libqt6widgets6 libsdl2-2.0-0)
    for p in "${needed[@]}"; do
      grep -qxF "$p" <<<"$depends_names" || fail "Depends lacks $p"
    done
    # No build-time package, and nothing the programs do not use.
    ! grep -Eq -- '-dev$|gtest|gmock|benchmark|cc65' <<<"$depends_names" || fail "Depends: $depends"
    grep -q '^ Package: kavor$' <<<"$info" || fail "package name: $info"
    expected=(./usr/bin/kavor-headless)
    for r in "${roms[@]}"; do expected+=("./usr/share/kavor/roms/$r"); done
    [ "$gui" = ON ] && expected+=(./usr/bin/kavor "./usr/share/applications/$app.desktop"
      "./usr/share/icons/hicolor/scalable/apps/$app.svg" "./usr/share/metainfo/$app.metainfo.xml")
    for f in "${expected[@]}"; do
      grep -qxF "$f" <<<"$contents" || fail "the .deb lacks $f"
    done
    # Only the two programs, and no ROM image beside them.
    [ "$(grep -c '^\./usr/bin/.' <<<"$contents")" -eq $([ "$gui" = ON ] && echo 2 || echo 1) ] ||
      fail "unexpected files in usr/bin: $(grep '^\./usr/bin/' <<<"$contents")"
    mkdir "$work/moved"
    dpkg-deb -x "$deb" "$work/moved"
    ;;
  *) fail "unknown mode $mode" ;;
esac

prefix=$work/moved/usr
[ -x "$prefix/bin/kavor-headless" ] || fail "no bin/kavor-headless"
[ "$gui" = ON ] && { [ -x "$prefix/bin/kavor" ] || fail "no bin/kavor"; }
for r in "${roms[@]}"; do
  [ -s "$prefix/share/kavor/roms/$r" ] || fail "no share/kavor/roms/$r"
  [ ! -e "$prefix/bin/$r" ] || fail "$r beside the programs"
done
if [ "$gui" = ON ]; then
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/$app.desktop" || fail "desktop entry"
  fi
  if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net --strict "$prefix/share/metainfo/$app.metainfo.xml" >/dev/null ||
      fail "metainfo: $(appstreamcli validate --no-net "$prefix/share/metainfo/$app.metainfo.xml")"
  fi
fi
# A system's images: neither the files nor their folder can be written.
# Root may write them all the same, so root runs the program as "nobody".
chmod a-w "$prefix/share/kavor/roms"/* "$prefix/share/kavor/roms"
as_user=()
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chmod 755 "$work"
fi

# Runs the command in $work with the build and source folders covered by
# empty ones, when a private mount namespace can be had; otherwise in $work
# as it is, where the move already took every path of the build away.
hidden() {
  local script='mount -t tmpfs tmpfs "$1" && mount -t tmpfs tmpfs "$2" && cd "$3" && shift 3 && exec "$@"'
  for flags in -m -rm; do
    if unshare $flags true 2>/dev/null && unshare $flags mount -t tmpfs tmpfs "$work" 2>/dev/null; then
      echo "build and source folders hidden (unshare $flags)" >"$work/hiding"
      unshare $flags bash -c "$script" _ "$build" "$source" "$work" "$@"
      return
    fi
  done
  echo "no mount namespace here: the moved tree alone keeps the build out of reach" >"$work/hiding"
  (cd "$work" && "$@")
}

mkdir "$work/home"
screen=$(hidden "${as_user[@]}" env HOME="$work/home" XDG_CONFIG_HOME= \
  "$prefix/bin/kavor-headless" --frames 20 --screen 2>"$work/err") ||
  fail "kavor-headless failed: $(cat "$work/err")"
[ ! -s "$work/err" ] || fail "kavor-headless reported: $(cat "$work/err")"
cat "$work/hiding"
sed -n 1,3p <<<"$screen"
head -n 1 <<<"$screen" | grep -q '^KAVOR  monitor' || fail "no banner on the first row"
grep -q '^> *$' <<<"$screen" || fail "no prompt"
# The window program, installed and moved, loads Qt's Croatian catalogue for
# its standard dialogs: once its window is up, the catalogue is among the
# files it has mapped. Offscreen, so no display is needed.
catalogue=$(dpkg -L qt6-translations-l10n 2>/dev/null | grep '/qtbase_hr\.qm$' || true)
if [ "$gui" = ON ] && [ -n "$catalogue" ]; then
  hidden "${as_user[@]}" env HOME="$work/home" XDG_CONFIG_HOME= QT_QPA_PLATFORM=offscreen \
    SDL_AUDIODRIVER=dummy "$prefix/bin/kavor" >/dev/null 2>"$work/gui-err" &
  pid=
  loaded=
  for _ in $(seq 100); do
    if [ -z "$pid" ]; then
      for p in /proc/[0-9]*; do
        [ "$(readlink "$p/exe" 2>/dev/null)" = "$prefix/bin/kavor" ] && pid=${p#/proc/} && break
      done
    fi
    [ -n "$pid" ] && grep -q '/qtbase_hr\.qm$' "/proc/$pid/maps" 2>/dev/null && { loaded=yes; break; }
    sleep 0.1
  done
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  wait || true
  [ -n "$pid" ] || fail "the installed kavor did not start: $(cat "$work/gui-err")"
  [ -n "$loaded" ] || fail "the installed kavor did not load $catalogue"
  echo "Croatian catalogue loaded: $catalogue"
elif [ "$gui" = ON ]; then
  echo "qt6-translations-l10n is not installed: the Croatian catalogue not checked"
fi
echo "ok: $mode"

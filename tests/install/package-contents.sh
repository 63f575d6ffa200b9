#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks a built Debian package: the files the installation must bring, a library that
# ldconfig hears of by trigger, no RPATH in any program or library, dependencies found by
# dpkg-shlibdeps plus the Qt pieces a window needs, and no lintian error.
#   package-contents.sh corvan_<version>_amd64.deb [--no-lintian]
set -euo pipefail
deb=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package check: $*" >&2; exit 1; }

dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/list"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for path in \
  /usr/bin/Corvan /usr/bin/corvan-sim /usr/bin/corvan-mkdb /usr/bin/corvan-descarga \
  /usr/bin/corvan-informe "/usr/lib/$multiarch/libCorvanDLL.so.1" "/usr/lib/$multiarch/libCorvanDLL.so" \
  /usr/include/corvan/CorvanComm.h \
  "/usr/lib/$multiarch/cmake/CorvanDLL/CorvanDLLConfig.cmake" \
  "/usr/lib/$multiarch/pkgconfig/corvandll.pc" \
  /usr/share/corvan/Corvan.db /usr/share/corvan/General.xlsx \
  /usr/share/applications/corvan.desktop \
  /usr/share/icons/hicolor/scalable/apps/corvan.svg \
  /usr/share/icons/hicolor/64x64/apps/corvan.png \
  /usr/share/doc/corvan/copyright /usr/share/doc/corvan/changelog.Debian.gz \
  /usr/share/doc/corvan/guia/guia.html /usr/share/doc/corvan/guia/capturas/Principal.png; do
  grep -qx "$path" "$work/list" || fail "missing $path"
done
# Nothing outside the system's own folders.
if grep -v '^/usr/' "$work/list" | grep -vqx '/'; then
  fail "files outside /usr: $(grep -v '^/usr/' "$work/list" | head -3 | tr '\n' ' ')"
fi

dpkg-deb --ctrl-tarfile "$deb" | tar -x -C "$work" ./triggers ./shlibs
grep -qx 'activate-noawait ldconfig' "$work/triggers" || fail "no ldconfig trigger"
grep -q '^libCorvanDLL 1 corvan' "$work/shlibs" || fail "no shlibs line for the library"

depends=$(dpkg-deb -f "$deb" Depends)
for dependency in libqt6core6 libqt6widgets6 libqt6serialport6 libsqlcipher0 qt6-qpa-plugins; do
  grep -q "$dependency" <<<"$depends" || fail "Depends lacks $dependency: $depends"
done

mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
for file in "$work/root/usr/bin/"* "$work/root/usr/lib/$multiarch/"libCorvanDLL.so.1.*; do
  if readelf -d "$file" | grep -Eq '\((RPATH|RUNPATH)\)'; then
    fail "$(basename "$file") has an RPATH"
  fi
done
# The program answers without a display.
env -u DISPLAY -u WAYLAND_DISPLAY LD_LIBRARY_PATH="$work/root/usr/lib/$multiarch" \
  "$work/root/usr/bin/Corvan" --version | grep -qx 'Corvan [0-9.]*' || fail "Corvan --version"
env -u DISPLAY -u WAYLAND_DISPLAY LD_LIBRARY_PATH="$work/root/usr/lib/$multiarch" \
  "$work/root/usr/bin/corvan-descarga" --help | grep -q '^Uso: corvan-descarga' || fail "corvan-descarga --help"
env -u DISPLAY -u WAYLAND_DISPLAY LD_LIBRARY_PATH="$work/root/usr/lib/$multiarch" \
  "$work/root/usr/bin/corvan-informe" --help | grep -q '^Uso: corvan-informe' || fail "corvan-informe --help"

if [ "${2:-}" != "--no-lintian" ]; then
  lintian --fail-on error "$deb" || fail "lintian reports an error"
fi
echo "package check: $(wc -l <"$work/list") entries, all expected files present"

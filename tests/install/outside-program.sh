#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the library into a fresh prefix, builds a program outside the tree against it (by
# its CMake package and by pkg-config) and detects corvan-sim with it.
set -euo pipefail
build=$1
outside=$2
work=$(mktemp -d)
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
test -f "$work/prefix/include/corvan/CorvanComm.h"
ls "$work/prefix/lib/"libCorvanDLL.so* >/dev/null
test -x "$work/prefix/bin/Corvan"
test -x "$work/prefix/bin/corvan-sim"
test -f "$work/prefix/share/corvan/Corvan.db"
ls "$work/prefix/share/applications/"*.desktop >/dev/null
ls "$work/prefix/share/icons/hicolor/"*/apps/corvan.* >/dev/null

# The library exports what its installed header declares, and nothing else: every member of
# CorvanComm and every CORVANDLL_EXPORT function of namespace corvan.
header="$work/prefix/include/corvan/CorvanComm.h"
declared=$( {
  grep -oE '^\s+[^ (/]+ +[A-Z_]+\(' "$header" | sed -E 's/.* ([A-Z_]+)\(/CorvanComm::\1/'
  echo 'CorvanComm::CorvanComm'
  grep -oE '^CORVANDLL_EXPORT [^(]* ([a-zA-Z_]+)\(' "$header" | sed -E 's/.* ([a-zA-Z_]+)\($/corvan::\1/'
} | sort -u)
exported=$(nm -DC --defined-only "$work/prefix/lib/libCorvanDLL.so" | awk '$2 == "T" || $2 == "D" || $2 == "B" || $2 == "W" || $2 == "V" || $2 == "u" { $1 = ""; $2 = ""; print }' \
  | sed -E 's/^ +//; s/\(.*//' | grep -vE '^(_edata|_end|__bss_start)$' | sort -u)
if [ "$declared" != "$exported" ]; then
  echo "exported symbols differ from the header:"
  diff <(echo "$declared") <(echo "$exported") || true
  exit 1
fi
# And it is the list the package has promised: a symbol may be added (to exportados.txt, with
# the header), never taken away, or a program built against an older header stops running.
if [ "$exported" != "$(sort -u "$outside/../exportados.txt")" ]; then
  echo "exported symbols differ from tests/install/exportados.txt:"
  diff <(sort -u "$outside/../exportados.txt") <(echo "$exported") || true
  exit 1
fi

# Installing again keeps a cellar already in place: it may hold downloads.
printf 'in use' >>"$work/prefix/share/corvan/Corvan.db"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
[ "$(tail -c 6 "$work/prefix/share/corvan/Corvan.db")" = "in use" ]

cmake -S "$outside" -B "$work/outside" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/outside" >/dev/null
export PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig"
g++ -std=c++20 -fPIC "$outside/main.cpp" -o "$work/outside-pc" \
  $(pkg-config --cflags --libs corvandll) -Wl,-rpath,"$work/prefix/lib"

mkfifo "$work/ready"
"$work/prefix/bin/corvan-sim" --pty "$work/tty" \
  --scenario <(printf '{"identity": "4321-09", "firmware": "2.3"}') >"$work/ready" &
sim_pid=$!
read -r line <"$work/ready"
[ "${line%% *}" = ready ]

mkdir -p "$work/config/Corvan"
printf '[Equipo]\nPuerto=%s\n' "$work/tty" >"$work/config/Corvan/Corvan.conf"
export XDG_CONFIG_HOME="$work/config"
for program in "$work/outside/corvan-outside" "$work/outside-pc"; do
  out=$("$program")
  echo "$program: $out"
  [ "$out" = "Corvan: 4321-09 2.3" ]
done

# The example of docs/biblioteca.md, built from the document's own blocks, downloads a log
# without a window through the observer.
mkdir -p "$work/ejemplo"
awk '/^```cpp$/ { on = 1; next } /^```$/ { on = 0 } on' "$outside/../../../docs/biblioteca.md" >"$work/ejemplo/main.cpp"
awk '/^```cmake$/ { on = 1; next } /^```$/ { on = 0 } on' "$outside/../../../docs/biblioteca.md" >"$work/ejemplo/CMakeLists.txt"
cmake -S "$work/ejemplo" -B "$work/ejemplo/build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/ejemplo/build" >/dev/null
if readelf -d "$work/ejemplo/build/descarga" | grep -q 'libQt6Widgets'; then
  echo "the example links Qt Widgets"
  exit 1
fi
kill "$sim_pid" && wait "$sim_pid" 2>/dev/null || true
sim_pid=""
rm -f "$work/ready" && mkfifo "$work/ready"
"$work/prefix/bin/corvan-sim" --pty "$work/tty" --scenario <(printf '%s' \
  '{"gasLog": {"1,1": [{"dose": "12.5", "operator": 1, "time": "2009-03-27 09:30:00"},' \
  '{"dose": "03.0", "operator": 2, "time": "2009-03-27 09:31:00"}],' \
  '"3,2": [{"dose": "040", "operator": 3, "time": "2009-03-28 10:00:00", "code": "0000LOTE01"}]}}') \
  >"$work/ready" &
sim_pid=$!
read -r line <"$work/ready"
[ "${line%% *}" = ready ]
out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$work/ejemplo/build/descarga" 2>"$work/ejemplo/progress")
echo "example: $out"
[ "$out" = "$(printf '1,1: 2 registros, el primero de 12.5 g\n3,2: 1 registros, el primero de 40.0 g')" ]
grep -q 'pares: 13 de 13' "$work/ejemplo/progress"

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets everything up and starts Corvan. When no device port is configured, a simulated Corvan
# (corvan-sim with the demo scenario) stands in for the device, and the program runs with the
# demo's own settings and database in demo/, leaving a real installation's files alone.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/install-deps"
"$top/scripts/build"
bin="${CORVAN_BUILD_DIR:-$top/build}/bin"

settings="${XDG_CONFIG_HOME:-$HOME/.config}/Corvan/Corvan.conf"
port=$(sed -n 's/^Puerto=//p' "$settings" 2>/dev/null | head -n 1 || true)
if [ -n "$port" ] && [ "$port" != auto ]; then
  exec "$bin/Corvan"
fi

demo="$top/demo"
mkdir -p "$demo/config/Corvan" "$demo/data"
# The demo cellar is made once and kept: a second run goes on with what the first stored.
[ -f "$demo/data/Corvan.db" ] || cp "$bin/Corvan.db" "$demo/data/Corvan.db"
conf="$demo/config/Corvan/Corvan.conf"
if [ ! -f "$conf" ]; then
  (umask 077; printf '[BaseDatos]\nCarpeta=%s\n\n[Equipo]\nPuerto=%s\n' "$demo/data" "$demo/ttyCorvan" >"$conf")
fi

rm -f "$demo/ready"
mkfifo "$demo/ready"
# The demo device keeps its state in demo/equipo.json, as a real device keeps its memory while
# it is off, and records a few new applications a minute while it runs.
"$bin/corvan-sim" --pty "$demo/ttyCorvan" --scenario "$top/sim/scenarios/demo.json" \
  --estado "$demo/equipo.json" --nuevos-por-minuto 2 >"$demo/ready" &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; rm -f "$demo/ready"' EXIT
read -r line <"$demo/ready"
echo "Simulated Corvan: $line (scenario sim/scenarios/demo.json, state demo/equipo.json)"

XDG_CONFIG_HOME="$demo/config" "$bin/Corvan" "$@"

#!/usr/bin/env bash
# Installs what is missing, builds the programs, starts the loopback D3 stand-in and the programs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
bin=$root/build/bin
echo "Built: $(cd "$bin" && ls | tr '\n' ' ')"
[[ -n ${RUN_NO_START:-} ]] && exit 0

# The stand-in serves Telnet on 127.0.0.1 and, until the connection program relays for the editor,
# answers the editor's command files in the demo command directory itself.
commands=${SCRIVEL_DEMO_DIR:-${TMPDIR:-/tmp}/scrivel-demo}
mkdir -p "$commands"
"$bin/d3sim" --port "${D3SIM_PORT:-0}" --seed "$root/d3sim/demo" --command-dir "$commands/" &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
sleep 0.5
echo "Editor command directory: $commands/ (D3 items: BP HELLO, BP TOTALS, BP SHOWDATE)"
if [[ -z ${DISPLAY:-}${WAYLAND_DISPLAY:-} ]]; then
  echo "No display: set DISPLAY, or run under xvfb-run, to see the editor."
fi
if [[ -x $bin/Tarnlink ]]; then
  "$bin/Tarnlink" &
fi
"$bin/Scrivel" "path=$commands/"

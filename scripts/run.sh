#!/usr/bin/env bash
# Installs what is missing, builds the programs, starts the loopback D3 stand-in with the demo
# items and Tarnlink with its "Demo" profile: "&Go" logs in, starts the command program, and
# Tarnlink opens Scrivel on the command directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
bin=$root/build/bin
# The programs only: the profiles ("*.d3c") live in the same directory.
echo "Built: $(find "$bin" -maxdepth 1 -type f -executable -printf '%f\n' | sort | tr '\n' ' ')"
[[ -n ${RUN_NO_START:-} ]] && exit 0

source scripts/demo-server.sh
log=$(mktemp)
start_demo_server "$bin" "$log"
trap 'kill $demo_server 2>/dev/null || true; rm -f "$log"' EXIT
echo "D3 stand-in on 127.0.0.1:$demo_port (items BP HELLO, BP TOTALS, BP SHOWDATE)."
echo "In Tarnlink choose \"Demo\" and press \"Go\"; Scrivel opens once the command program answers."
if [[ -z ${DISPLAY:-}${WAYLAND_DISPLAY:-} ]]; then
  echo "No display: set DISPLAY, or run under xvfb-run, to see the programs."
fi
"$bin/Tarnlink"

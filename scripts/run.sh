#!/usr/bin/env bash
# Installs what is missing, builds the programs, starts the loopback D3 stand-in and the programs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
bin=$root/build/bin

echo "Built: $(cd "$bin" 2>/dev/null && ls | tr '\n' ' ')"
[[ -n ${RUN_NO_START:-} ]] && exit 0
[[ -x $bin/d3sim ]] || exit 0

port=${D3SIM_PORT:-2323}
"$bin/d3sim" --port "$port" --seed "$root/demo/server" &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
echo "Loopback D3 server on 127.0.0.1:$port"
if [[ -x $bin/Tarnlink ]]; then
  "$bin/Tarnlink"
elif [[ -x $bin/Scrivel ]]; then
  "$bin/Scrivel" "$root/demo/HELLO.bp"
else
  wait $server
fi

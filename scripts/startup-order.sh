#!/usr/bin/env bash
# Writes tarnlink/app/startup-order.txt: the functions of Tarnlink that run while it starts and
# shows its window. The link places them side by side, so starting maps a few pages of the
# program's code instead of nearly all of them (code is mapped 64 KB around each first touch).
# Run it on a Release build after start-up code changes; a stale list still links, it only
# places fewer of the functions together. Needs valgrind.
# Usage: scripts/startup-order.sh [BUILD_DIR]   (default build-release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/${1:-build-release}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Under callgrind the window takes several seconds to show; the run is stopped after a minute.
QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$work timeout -s TERM 60 \
  valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/profile" "$build/bin/Tarnlink" \
  >/dev/null 2>&1 || true
# Callgrind names each object file and function once by number, then refers to the number alone.
awk '
  function take(line, map,    id, rest) {
    id = line; sub(/^c?(ob|fn)=\(/, "", id); rest = id
    sub(/\).*/, "", id); sub(/^[0-9]+\) ?/, "", rest)
    if (rest != "") map[id] = rest
    return id
  }
  /^c?ob=\(/ { id = take($0, object); if ($0 ~ /^ob=/) current = object[id]; next }
  /^c?fn=\(/ { id = take($0, name); if ($0 ~ /^fn=/ && current ~ /\/Tarnlink$/) print name[id] }
' "$work/profile" | grep -E '^[A-Za-z_][A-Za-z0-9_.$]*$' | sort -u >"$root/tarnlink/app/startup-order.txt"
wc -l <"$root/tarnlink/app/startup-order.txt"

#!/usr/bin/env bash
# Takes screenshots of the road under Xvfb: Tarnlink on start and its Connections tab; after
# "&Go" (logged in, the command program started, Scrivel opened on the command directory) Tarnlink
# shrunk to its strip beside the Scrivel window with BP HELLO loaded through it; after "&Stop",
# Tarnlink back at full size with the session's text.
#   scripts/screenshot-tarnlink.sh OUT_DIR [BUILD_DIR]
# BUILD_DIR defaults to "build"; it must hold bin/Tarnlink, bin/Scrivel and bin/d3sim.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: $0 OUT_DIR [BUILD_DIR]}
build=${2:-build}
[[ $build = /* ]] || build=$root/$build
[[ $out = /* ]] || out=$PWD/$out
for program in Tarnlink Scrivel d3sim; do
  [[ -x $build/bin/$program ]] || { echo "no $build/bin/$program: build it first (scripts/build.sh build)" >&2; exit 1; }
done
for tool in xvfb-run import xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
mkdir -p "$out"

# The programs run from a copy of the build's bin directory, so the demo profile and settings
# written here stay out of the build.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/bin/Tarnlink" "$build/bin/Scrivel" "$build/bin/d3sim" "$work/"

cat >"$work/shoot.sh" <<SHOT
#!/usr/bin/env bash
set -euo pipefail
source "$root/scripts/demo-server.sh"
start_demo_server "$work" "$work/d3sim.log"
export XDG_CONFIG_HOME="$work/config"
"$work/Tarnlink" &
tarnlink=\$!
trap 'kill \$tarnlink \$demo_server 2>/dev/null || true' EXIT
window() { xdotool search --sync --onlyvisible --name "\$1" | head -n 1; }
main=\$(window "^D3 Tarnlink\$")
sleep "\${SCREENSHOT_DELAY:-2}"
import -window "\$main" "$out/tarnlink-terminal.png"
xdotool windowactivate --sync "\$main" 2>/dev/null || xdotool windowfocus --sync "\$main"
xdotool key --window "\$main" alt+t
sleep 1
import -window "\$main" "$out/tarnlink-connections.png"
xdotool key --window "\$main" alt+m
sleep 0.5
xdotool key --window "\$main" alt+g
editor=\$(window "Scrivel")
sleep "\${SCREENSHOT_DELAY:-2}"
# Without a window manager both windows open at the top left: the editor goes to the right.
xdotool windowmove "\$editor" 660 0
sleep 1
# Scrivel's "d3 Load" tool button, then BP HELLO in its dialog.
xdotool mousemove --window "\$editor" 104 34 click 1
sleep 1
# The dialog has the keyboard, with the caret in File.
xdotool type "BP"
xdotool key Tab
xdotool type "HELLO"
xdotool key Return
sleep "\${SCREENSHOT_DELAY:-2}"
import -window root "$out/screen.png"
import -window "\$editor" "$out/scrivel.png"
xdotool key --window "\$main" alt+s
sleep 1
import -window "\$main" "$out/tarnlink-session.png"
SHOT
chmod +x "$work/shoot.sh"
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1440x720x24" "$work/shoot.sh"
echo "screenshots written to $out"

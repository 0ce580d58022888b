#!/usr/bin/env bash
# Takes a screenshot of the terminal window showing a vttest recording or the colour sample, under Xvfb.
#   scripts/screenshot-terminal.sh OUT.png [MENU [PAUSE [BUILD_DIR]]]
# MENU is 1, 2, 3, 4, 7, 8, 9 (vttest's menus) or colors (the default); PAUSE counts from 1.
# BUILD_DIR defaults to "build"; it must hold bin/terminal_demo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: $0 OUT.png [MENU [PAUSE [BUILD_DIR]]]}
menu=${2:-colors}
pause=${3:-1}
build=${4:-build}
[[ $build = /* ]] || build=$root/$build
demo=$build/bin/terminal_demo
[[ -x $demo ]] || { echo "no $demo: build it first (scripts/build.sh build)" >&2; exit 1; }
for tool in xvfb-run import; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
[[ $out = /* ]] || out=$PWD/$out

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/shoot.sh" <<SHOT
#!/usr/bin/env bash
set -euo pipefail
"$demo" "$menu" "$pause" &
app=\$!
sleep "\${SCREENSHOT_DELAY:-3}"
import -window root "$out"
kill \$app 2>/dev/null || true
wait \$app 2>/dev/null || true
SHOT
chmod +x "$work/shoot.sh"
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1100x560x24" "$work/shoot.sh"
echo "screenshot written to $out"

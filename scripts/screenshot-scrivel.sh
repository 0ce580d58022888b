#!/usr/bin/env bash
# Takes a screenshot of Scrivel's main window with a coloured Pick BASIC program, under Xvfb.
#   scripts/screenshot-scrivel.sh OUT.png [BUILD_DIR]
# BUILD_DIR defaults to "build"; it must hold bin/Scrivel (scripts/build.sh build builds it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: $0 OUT.png [BUILD_DIR]}
build=${2:-build}
[[ $build = /* ]] || build=$root/$build
scrivel=$build/bin/Scrivel
[[ -x $scrivel ]] || { echo "no $scrivel: build it first (scripts/build.sh build)" >&2; exit 1; }
for tool in xvfb-run import; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
[[ $out = /* ]] || out=$PWD/$out

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/HELLO.bp" <<'BASIC'
* Greets the user and counts to three
PROGRAM HELLO
   EQU AM TO CHAR(254)
   NAME = "World" ; * who to greet
   PRINT "Hello, ":NAME
   FOR I = 1 TO 3
      CRT 'Count ':I
   NEXT I
10 IF NAME = "" THEN
      GOSUB SHOW.HELP
   END
   STOP
SHOW.HELP:
   PRINT "Nobody to greet"
   RETURN
END
BASIC

cat >"$work/shoot.sh" <<SHOT
#!/usr/bin/env bash
set -euo pipefail
"$scrivel" "$work/HELLO.bp" &
app=\$!
sleep "\${SCREENSHOT_DELAY:-3}"
import -window root "$out"
kill \$app 2>/dev/null || true
wait \$app 2>/dev/null || true
SHOT
chmod +x "$work/shoot.sh"
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 760x540x24" "$work/shoot.sh"
echo "screenshot written to $out"

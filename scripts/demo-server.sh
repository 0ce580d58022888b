# Sourced by the run and screenshot scripts: starts the loopback D3 stand-in with the demo items
# and writes the connection program's "Demo" profile for it beside the program.
#   start_demo_server BIN_DIR LOG   sets demo_server (its process id) and demo_port
# The stand-in asks for the user "demo" with the password "demo"; the profile logs in with them
# and starts the command program "scrivel.command" at TCL.

start_demo_server() {
  local bin=$1 log=$2 root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  "$bin/d3sim" --port "${D3SIM_PORT:-0}" --seed "$root/d3sim/demo" --user demo --password demo >"$log" 2>&1 &
  demo_server=$!
  demo_port=
  for _ in $(seq 100); do
    demo_port=$(sed -n 's/^d3sim listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log")
    [[ -n $demo_port ]] && break
    kill -0 "$demo_server" 2>/dev/null || break
    sleep 0.05
  done
  if [[ -z $demo_port ]]; then
    echo "the D3 stand-in did not start:" >&2
    cat "$log" >&2
    return 1
  fi
  printf '%s\r\n' "PORT=$demo_port" "CONNECTMETHOD=1" "HOST=127.0.0.1" "Login:=demo<13>" "Password:=demo<13>" \
    "Welcome=scrivel.command<13>" "SCRIVELCHECK=N" >"$bin/Demo.d3c.tmp"
  mv "$bin/Demo.d3c.tmp" "$bin/Demo.d3c"
}

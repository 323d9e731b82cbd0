#!/usr/bin/env bash
# The demo: installs what is missing, builds, then runs statwell as a CGI
# under lighttpd against the sample proxy, both on 127.0.0.1, until Ctrl-C.
#
#   scripts/demo.sh [--port N] [--proxy-port N] [--build DIR] [--no-build]
#
# --port        web server port (default 8080; the next free one up to 8099
#               is taken when it is busy)
# --proxy-port  sample proxy port (default 3128, the login form's default;
#               a free port is taken when it is busy, 0 asks for one)
# --build       build folder (default build)
# --no-build    skip set-up and build, use the programs already in --build
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

web_port=8080
proxy_port=3128
build=build
do_build=1
while (($#)); do
    case $1 in
        --port) web_port=$2; shift 2 ;;
        --proxy-port) proxy_port=$2; shift 2 ;;
        --build) build=$2; shift 2 ;;
        --no-build) do_build=0; shift ;;
        *) echo "usage: $0 [--port N] [--proxy-port N] [--build DIR] [--no-build]" >&2; exit 2 ;;
    esac
done
build=$(cd "$top" && mkdir -p "$build" && cd "$build" && pwd)

if ((do_build)); then
    bash scripts/setup.sh
    cmake -S . -B "$build" >/dev/null
    cmake --build "$build" -j "$(nproc)"
fi
for program in statwell sample_proxy; do
    [[ -x $build/bin/$program ]] || { echo "demo: $build/bin/$program is missing; build first" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/statwell-demo.XXXXXX")
proxy_pid=
web_pid=
# Stops both servers. Their exit statuses do not matter here (lighttpd may
# report one for a CGI child it was still reaping), and under set -e a
# failing wait would end the script before it had cleaned up.
stop() {
    trap - INT TERM EXIT
    local pid
    for pid in $web_pid $proxy_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap 'stop; echo; echo "demo: stopped"; exit 0' INT TERM
trap stop EXIT

# A throwaway token key, readable by us only; it goes with the folder.
(umask 077 && head -c 32 /dev/urandom >"$work/token.key")
manager=demo
password=$(head -c 9 /dev/urandom | base64 | tr '+/' '-_')

# The sample proxy prints the port it listens on as its first line.
start_proxy() {
    "$build/bin/sample_proxy" --port "$1" --manager "$manager" --password "$password" \
        >"$work/proxy.port" 2>"$work/proxy.log" &
    proxy_pid=$!
    for _ in $(seq 50); do
        [[ -s $work/proxy.port ]] && return 0
        kill -0 "$proxy_pid" 2>/dev/null || { wait "$proxy_pid" || true; proxy_pid=; return 1; }
        sleep 0.1
    done
    return 1
}
start_proxy "$proxy_port" || start_proxy 0 || { cat "$work/proxy.log" >&2; exit 1; }
proxy_port=$(head -n 1 "$work/proxy.port")

mkdir -p "$work/documents"
echo ready >"$work/documents/ready.txt"
start_web() {
    cat >"$work/lighttpd.conf" <<EOF
server.document-root = "$work/documents"
server.bind = "127.0.0.1"
server.port = $1
server.errorlog = "$work/error.log"
server.modules = ("mod_alias", "mod_cgi", "mod_setenv", "mod_redirect")
url.redirect = ("^/$" => "/cgi-bin/statwell")
alias.url = ("/cgi-bin/statwell" => "$build/bin/statwell")
\$HTTP["url"] == "/cgi-bin/statwell" {
  cgi.assign = ("" => "")
}
setenv.add-environment = (
  "STATWELL_KEY_FILE" => "$work/token.key",
  "STATWELL_SESSION_FILE" => "$work/ended",
  "STATWELL_PROXIES" => "localhost:$proxy_port 127.0.0.1:$proxy_port"
)
EOF
    lighttpd -D -f "$work/lighttpd.conf" </dev/null &
    web_pid=$!
    for _ in $(seq 50); do
        if curl -sf --noproxy '*' "http://127.0.0.1:$1/ready.txt" >/dev/null 2>&1; then return 0; fi
        kill -0 "$web_pid" 2>/dev/null || { wait "$web_pid" || true; web_pid=; return 1; }
        sleep 0.1
    done
    return 1
}
started=0
if [[ $web_port == 8080 ]]; then candidates=$(seq 8080 8099); else candidates=$web_port; fi
for port in $candidates; do
    if start_web "$port"; then started=1; web_port=$port; break; fi
done
((started)) || { echo "demo: lighttpd did not start:" >&2; cat "$work/error.log" >&2 2>/dev/null; exit 1; }

cat <<EOF

statwell demo is running.

  Open:           http://127.0.0.1:$web_port/cgi-bin/statwell
  Cache Host:     localhost (or 127.0.0.1)
  Cache Port:     $proxy_port
  Manager name:   $manager
  Password:       $password

Press Ctrl-C to stop.
EOF

wait -n || true
echo "demo: a server stopped unexpectedly" >&2
cat "$work/error.log" "$work/proxy.log" >&2 2>/dev/null || true
exit 1

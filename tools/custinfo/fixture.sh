#!/usr/bin/env bash
# Starts or stops the demo customer-information service for the tests (ctest fixtures).
#   fixture.sh start DIR [OPTION...] - starts it on a free port; DIR gets port, pid,
#                                      requests.log, server.log; options go to the server
#                                      (e.g. --var ftp_port=2121)
#   fixture.sh stop DIR    - stops the server started for DIR, by its PID
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
action=$1
dir=$2
case "$action" in
  start)
    mkdir -p "$dir"
    rm -f "$dir/port" "$dir/requests.log"
    # Detached from the caller's output, so that the test runner does not wait for it.
    setsid /usr/bin/python3 "$here/custinfo_server.py" --port-file "$dir/port" \
      --log "$dir/requests.log" "${@:3}" </dev/null >"$dir/server.log" 2>&1 &
    echo $! >"$dir/pid"
    for _ in $(seq 100); do
      [ -s "$dir/port" ] && exit 0
      sleep 0.1
    done
    echo "the demo service did not start; see $dir/server.log" >&2
    exit 1
    ;;
  stop)
    [ -f "$dir/pid" ] && kill "$(cat "$dir/pid")" 2>/dev/null || true
    rm -f "$dir/pid"
    ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac

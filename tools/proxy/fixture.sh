#!/usr/bin/env bash
# Starts or stops the test proxies (proxy_server.py) for the tests (ctest fixtures), each in a
# folder of its own under DIR with its port, pid and requests.log:
#   plain    forwards, with custinfo.proxy-only.test mapped to 127.0.0.1
#   basic    answers every request 407, offering Basic only
#   windows  answers every request 407, offering Negotiate and NTLM
#   fixture.sh start DIR | fixture.sh stop DIR   (stops them by their PIDs)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
action=$1
dir=$2
declare -A options=(
  [plain]="--map custinfo.proxy-only.test=127.0.0.1"
  [basic]="--challenge Basic"
  [windows]="--challenge Negotiate --challenge NTLM"
)
case "$action" in
  start)
    for name in "${!options[@]}"; do
      mkdir -p "$dir/$name"
      rm -f "$dir/$name/port" "$dir/$name/requests.log"
      # Detached from the caller's output, so that the test runner does not wait for it.
      # shellcheck disable=SC2086
      setsid /usr/bin/python3 "$here/proxy_server.py" --port-file "$dir/$name/port" \
        --log "$dir/$name/requests.log" ${options[$name]} </dev/null >"$dir/$name/server.log" 2>&1 &
      echo $! >"$dir/$name/pid"
    done
    for name in "${!options[@]}"; do
      for _ in $(seq 100); do
        [ -s "$dir/$name/port" ] && continue 2
        sleep 0.1
      done
      echo "the $name proxy did not start; see $dir/$name/server.log" >&2
      exit 1
    done
    ;;
  stop)
    for name in "${!options[@]}"; do
      [ -f "$dir/$name/pid" ] && kill "$(cat "$dir/$name/pid")" 2>/dev/null || true
      rm -f "$dir/$name/pid"
    done
    ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac

#!/usr/bin/env bash
# Benchmark: download of one 300 MiB binary file over loopback from pyftpdlib, the dev tool
# ftpget (the installer's FTP routines, progress events on, the file checked against the
# folder's digest list zorn_Install.sha256) against curl in the same run: over TLS (AUTH
# TLS, both data and control protected, the certificate checked: ftpget with its default
# FtpTls=auto, curl with --ssl-reqd, both trusting the run's own authority), then in plain
# FTP. Runs are interleaved; prints each tool's median throughput and the ratio ftpget / curl
# for each, and checks every download against the source file. Then one TLS transfer whose
# data connection the server drops at 90 %: ftpget goes on with REST, and the bytes the
# server sent (its transfer log) over the file's size are printed.
#   bench/ftp/run.sh            (ROUNDS=5 SIZE_MIB=300 WORK=/tmp/zorn-ftp-bench)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
ROUNDS=${ROUNDS:-5}
SIZE_MIB=${SIZE_MIB:-300}
WORK=${WORK:-/tmp/zorn-ftp-bench}
BUILD=$ROOT/build/bench

echo "== building ftpget (Release, no sanitizers) in $BUILD"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORN_SANITIZE=OFF \
  -DZORN_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j2 --target ftpget >/dev/null
FTPGET=$BUILD/tools/ftpget/ftpget

mkdir -p "$WORK/root" "$WORK/out"
SOURCE=$WORK/root/big.bin
if [ ! -f "$SOURCE" ] || [ "$(stat -c %s "$SOURCE")" -ne $((SIZE_MIB * 1024 * 1024)) ]; then
  echo "== making a $SIZE_MIB MiB binary file"
  head -c $((SIZE_MIB * 1024 * 1024)) /dev/urandom >"$SOURCE"
fi
BYTES=$(stat -c %s "$SOURCE")
(cd "$WORK/root" && sha256sum big.bin >zorn_Install.sha256)

rm -f "$WORK/ports" "$WORK/transfers.log"
/usr/bin/python3 "$ROOT/tests/net/tls_certificates.py" "$WORK/tls"  # the server's, made anew
/usr/bin/python3 "$ROOT/tests/net/ftp_test_server.py" --root "$WORK/root" --ports-file "$WORK/ports" \
  --kinds tls,plain,tlsdrop90 --no-files --log "$WORK/transfers.log" --tls-dir "$WORK/tls" \
  2>"$WORK/server.log" &
SERVER=$!
trap 'kill $SERVER 2>/dev/null || true' EXIT
for _ in $(seq 200); do [ -s "$WORK/ports" ] && break; sleep 0.05; done
port_of() { sed -n "s/.*\b$1=\([0-9]*\).*/\1/p" "$WORK/ports"; }
TLS_PORT=$(port_of tls)
PLAIN_PORT=$(port_of plain)
DROP_PORT=$(port_of tlsdrop90)
[ -n "$TLS_PORT" ] || { echo "the FTP server did not start" >&2; cat "$WORK/server.log" >&2; exit 1; }
# The run's own certificate authority is the one both tools trust.
export SSL_CERT_FILE=$WORK/tls/ca.pem

now() { date +%s.%N; }

# Runs one download (tls or plain), checks the file, prints the seconds it took.
run_one() {
  local tool=$1 mode=$2 out=$WORK/out/$1.bin start end port
  port=$([ "$mode" = tls ] && echo "$TLS_PORT" || echo "$PLAIN_PORT")
  rm -f "$out"
  sync; sleep 1  # let the previous run's writes settle
  start=$(now)
  case $tool in
    curl) curl -s -S $([ "$mode" = tls ] && echo --ssl-reqd --cacert "$SSL_CERT_FILE") -o "$out" \
            "ftp://zorn:zorn-pass@127.0.0.1:$port/big.bin" ;;
    ftpget) ZORN_FTP_PASSWORD=zorn-pass "$FTPGET" --tls "$([ "$mode" = tls ] && echo require || echo off)" \
              --port "$port" --user zorn 127.0.0.1 /big.bin "$out" >/dev/null 2>&1 ;;
  esac
  end=$(now)
  cmp -s "$out" "$SOURCE" || { echo "$tool ($mode): the downloaded file differs from the source" >&2; exit 1; }
  rm -f "$out"
  awk -v a="$start" -v b="$end" 'BEGIN {print b - a}'
}

mbps() { awk -v b="$BYTES" -v t="$1" 'BEGIN {print b / t / 1000000}'; }
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

run_rounds() {
  local mode=$1 label=$2
  echo "== $ROUNDS rounds of $BYTES bytes from pyftpdlib on 127.0.0.1, $label (tools alternate)"
  : >"$WORK/curl.$mode.times"
  : >"$WORK/ftpget.$mode.times"
  run_one curl "$mode" >/dev/null  # warm-up: the source file into the page cache
  for round in $(seq "$ROUNDS"); do
    if [ $((round % 2)) -eq 1 ]; then order="curl ftpget"; else order="ftpget curl"; fi
    for tool in $order; do
      t=$(run_one "$tool" "$mode")
      echo "$t" >>"$WORK/$tool.$mode.times"
      printf '  round %d  %-6s %6.3f s  %7.1f MB/s\n' "$round" "$tool" "$t" "$(mbps "$t")"
    done
  done
  local curl_s ftpget_s
  curl_s=$(median <"$WORK/curl.$mode.times")
  ftpget_s=$(median <"$WORK/ftpget.$mode.times")
  printf '\nmedian  curl   %6.3f s  %7.1f MB/s\n' "$curl_s" "$(mbps "$curl_s")"
  printf 'median  ftpget %6.3f s  %7.1f MB/s\n' "$ftpget_s" "$(mbps "$ftpget_s")"
  printf 'ratio ftpget/curl throughput, %s, digest list checked: %.2f (goal: at least 1.0); every file identical\n\n' \
    "$label" "$(awk -v c="$curl_s" -v f="$ftpget_s" 'BEGIN {print c / f}')"
}

run_rounds tls "over TLS (ftpget --tls require, curl --ssl-reqd)"
run_rounds plain "plain FTP"

echo "== a TLS transfer dropped at 90 % and resumed (pyftpdlib drops the data connection)"
out=$WORK/out/resumed.bin
rm -f "$out" "$out.part" "$out.part.origin"
: >"$WORK/transfers.log"
ZORN_FTP_PASSWORD=zorn-pass "$FTPGET" --quiet --tls require --port "$DROP_PORT" --user zorn \
  127.0.0.1 /big.bin "$out"
cmp -s "$out" "$SOURCE" || { echo "the resumed download differs from the source" >&2; exit 1; }
rm -f "$out"
grep 'RETR .*big.bin' "$WORK/transfers.log" | sed 's/^/  server: /'
sent=$(sed -n 's/.*RETR .*big\.bin completed=[01] bytes=\([0-9]*\).*/\1/p' "$WORK/transfers.log" |
  awk '{s += $1} END {print s}')
printf 'bytes the server sent / file size: %d / %d = %.3f (goal: at most 1.12); the file identical\n' \
  "$sent" "$BYTES" "$(awk -v s="$sent" -v b="$BYTES" 'BEGIN {print s / b}')"

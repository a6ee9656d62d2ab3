#!/usr/bin/env bash
# Benchmark: an update moves only what changed. The demo site's ERP archive (make_site.py) at
# version 1 is installed (ftpget --update on an empty folder: the whole archive); then newer
# versions with one changed file, 1 % and 10 % of the files changed, and every file changed
# (make_versions.py) are published with their maps (scripts/sign-release), and each is
# applied to a copy of the installed version 1 by `ftpget --update` (the installer's update
# path: map, directory and changed records by REST ranges, local archive, unpack) against
# the whole download of the same version (`ftpget`, then `zipx`), rounds alternating.
#
# For each case: the bytes the server sent (its own log: the digest list, the map, the
# ranges; what it had put into its send buffer when the client closed a range counts as
# sent), the bytes that reached the client, the FTP commands, the time at a modelled office
# link (20 Mbit/s, 40 ms round trip: bytes / rate + commands x round trip) and the measured
# wall time on loopback (download and unpack, medians). The server gives each data
# connection the send buffer of that link (one bandwidth-delay product, 100 kB; on loopback
# the system's own grows to megabytes). Every updated folder is compared with the version
# unpacked by Info-ZIP unzip.
#
# Goals: one changed file of ~665 entries moves under 1 % of the archive's bytes; 10 % changed
# moves at most 1.1 x (the changed entries' records + directory + map); every file changed
# moves at most 1.02 x the whole archive.
#   bench/update/run.sh        (ROUNDS=3 PAYLOAD_MB=40)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
cd "$ROOT"
ROUNDS=${ROUNDS:-3}
PAYLOAD_MB=${PAYLOAD_MB:-40}
RATE=2500000      # bytes per second: 20 Mbit/s
RTT=0.040         # seconds
SEND_BUFFER=50000  # the system doubles it: about RATE x RTT of data

bash scripts/setup >/dev/null
echo "== building ftpget, zipmap and zipx (native, Release) and the demo programs (win64)"
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORN_SANITIZE=OFF \
  -DZORN_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench -j2 --target ftpget zipmap zipx >/dev/null
cmake -S . -B build/win64 -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake >/dev/null
cmake --build build/win64 -j2 --target demoupdater ziplib190 democontrol_runtime >/dev/null
FTPGET=$ROOT/build/bench/tools/ftpget/ftpget
ZIPX=$ROOT/build/bench/tools/zip/zipx
export ZORN_ZIPMAP=$ROOT/build/bench/tools/zip/zipmap

work=$ROOT/build/bench-update
rm -rf "$work" && mkdir -p "$work"
echo "== the demo site with $PAYLOAD_MB MB of payload per program; its ERP archive is version 1"
/usr/bin/python3 tools/demosite/make_site.py --bin build/win64/bin --root "$work/demo" \
  --payload-mb "$PAYLOAD_MB" | grep zorn_ERP10 | sed 's/^/  /'
cp "$work/demo/ftpdown/ASP/zorn_Install/zorn_ERP10.Zip" "$work/v1.zip"
echo "== the newer versions"
/usr/bin/python3 bench/update/make_versions.py --archive "$work/v1.zip" --out "$work/versions"

site=$work/site/ftpdown/ASP/zorn_Install
mkdir -p "$site"
scripts/sign-release --new-key "$work/key.pem" >/dev/null
publish() {
  cp "$1" "$site/zorn_ERP10.Zip"
  scripts/sign-release "$site" "$work/key.pem" >/dev/null 2>&1
}
publish "$work/v1.zip"

/usr/bin/python3 tools/demosite/ftp_server.py --root "$work/site" --port-file "$work/ftp-port" \
  --log "$work/ftp.log" --send-buffer "$SEND_BUFFER" </dev/null >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$work/ftp-port" ] && break; sleep 0.1; done
port=$(cat "$work/ftp-port")
ftpget() { ZORN_FTP_PASSWORD='Ftp#Pass1' "$FTPGET" --quiet --verbose --port "$port" --user zornftp "$@"; }
remote=/ftpdown/ASP/zorn_Install/zorn_ERP10.Zip
now() { date +%s.%N; }

echo "== version 1 installed (nothing there yet: the whole archive)"
mkdir -p "$work/out"
ftpget --update "$work/installed-v1" 127.0.0.1 "$remote" "$work/out/zorn_ERP10.Zip" \
  2>/dev/null | sed 's/^/  /'
rm -f "$work/out/zorn_ERP10.Zip"

# The bytes the server logged as sent since line $1 of its log.
served_since() {
  tail -n +"$(($1 + 1))" "$work/ftp.log" | sed -n 's/.* RETR .* bytes=\([0-9]*\).*/\1/p' |
    awk '{s += $1} END {print s + 0}'
}
log_lines() { wc -l <"$work/ftp.log"; }

# One whole download and unpack over a copy of version 1, as a run without the update does
# it: "seconds served commands received".
run_whole() {
  local mark start end transcript=$work/whole.transcript
  rm -rf "$work/whole" "$work/out/zorn_ERP10.Zip"
  cp -a "$work/installed-v1" "$work/whole"
  sync; sleep 0.5
  mark=$(log_lines)
  start=$(now)
  ftpget 127.0.0.1 "$remote" "$work/out/zorn_ERP10.Zip" >/dev/null 2>"$transcript"
  "$ZIPX" -q "$work/out/zorn_ERP10.Zip" "$work/whole" >/dev/null
  end=$(now)
  diff -r -q "$work/reference" "$work/whole" >/dev/null ||
    { echo "the unpacked folder differs from the version" >&2; exit 1; }
  sleep 0.2  # the server logs a transfer once it has closed it
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}') $(served_since "$mark")" \
    "$(grep -c '^> ' "$transcript") $(stat -c %s "$work/out/zorn_ERP10.Zip")"
}

# One update of a copy of version 1: "seconds served commands received".
run_update() {
  local mark start end transcript=$work/update.transcript out=$work/update.out
  rm -rf "$work/installed"
  cp -a "$work/installed-v1" "$work/installed"
  sync; sleep 0.5
  mark=$(log_lines)
  start=$(now)
  ftpget --update "$work/installed" 127.0.0.1 "$remote" "$work/out/zorn_ERP10.Zip" \
    >"$out" 2>"$transcript"
  end=$(now)
  sleep 0.2
  diff -r -q "$work/reference" "$work/installed" >/dev/null ||
    { echo "the updated folder differs from the version" >&2; exit 1; }
  # What reached the client: the update's own bytes (map, directory, ranges), and the whole
  # archive after them when the update was not possible.
  local received whole
  received=$(sed -n 's/.*entries changed, \([0-9]*\) of .*/\1/p; s/.*not possible (\([0-9]*\) bytes.*/\1/p' "$out")
  whole=0
  grep -q 'not possible' "$out" && whole=$(sed -n 's/^\([0-9]*\) bytes in .*/\1/p' "$out")
  received=$((received + whole))
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}') $(served_since "$mark")" \
    "$(grep -c '^> ' "$transcript") $received"
  head -n 1 "$out" >"$work/update.line"
}

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
column() { awk -v c="$1" '{print $c}' "$2" | median; }
modelled() { awk -v b="$1" -v c="$2" -v r="$RATE" -v t="$RTT" 'BEGIN {printf "%.2f", b / r + c * t}'; }

# A map's text, from either form of its file (the compact one inflated).
map_text() {
  /usr/bin/python3 -c 'import sys, zlib
data = open(sys.argv[1], "rb").read()
head = b"zorn-zipmap-z 1\n"
sys.stdout.buffer.write(zlib.decompress(data[len(head):]) if data.startswith(head) else data)' "$1"
}

archive_size=0
table=$work/table
: >"$table"
for case in one 1pct 10pct every; do
  version=$work/versions/$case.zip
  publish "$version"
  rm -rf "$work/reference" && unzip -q "$version" -d "$work/reference"
  archive_size=$(stat -c %s "$version")
  map_size=$(stat -c %s "$site/zorn_ERP10.Zip.map")
  map_text "$site/zorn_ERP10.Zip.map" >"$work/map.txt"
  directory=$(awk '$1 == "directory" {print $3 - $2}' "$work/map.txt")
  # The changed files' records, as the map gives them.
  records=$(awk 'NR == FNR {changed[$0] = 1; next}
                 $1 == "entry" && ($7 in changed) {s += $3 - $2}
                 END {print s + 0}' "$work/versions/$case.changed" "$work/map.txt")
  changed=$(wc -l <"$work/versions/$case.changed")
  echo "== $case: $changed files changed; archive $archive_size bytes, map $map_size, directory $directory, changed records $records"
  : >"$work/whole.runs"
  : >"$work/update.runs"
  for round in $(seq "$ROUNDS"); do
    if [ $((round % 2)) -eq 1 ]; then order="whole update"; else order="update whole"; fi
    for tool in $order; do
      result=$(run_$tool)
      echo "$result" >>"$work/$tool.runs"
      printf '  round %d  %-6s  %s s  served %s  commands %s  received %s\n' "$round" "$tool" $result
    done
  done
  sed 's/^/  /' "$work/update.line"
  echo "$case $changed $archive_size $map_size $directory $records" \
    "$(column 2 "$work/whole.runs") $(column 3 "$work/whole.runs") $(column 1 "$work/whole.runs")" \
    "$(column 2 "$work/update.runs") $(column 3 "$work/update.runs") $(column 1 "$work/update.runs")" \
    "$(column 4 "$work/update.runs")" >>"$table"
done

echo
echo "== medians of $ROUNDS rounds; modelled link: 20 Mbit/s, 40 ms round trip; the server's send"
echo "   buffer per data connection: $SEND_BUFFER bytes asked (Linux doubles it), about the link's"
echo "   bandwidth-delay product, as a file server on that link holds (a Windows server sizes its"
echo "   send backlog so); on loopback the system's own would grow to megabytes"
printf '%-6s %5s | %10s %4s %6s %6s | %10s %6s %10s %6s %4s %6s %6s | %s\n' case files \
  "whole" cmds "link s" "loop s" "update" "%" "received" "%" cmds "link s" "loop s" "goal (served)"
while read -r case changed archive map directory records w_bytes w_cmds w_secs u_bytes u_cmds u_secs u_recv; do
  case $case in
    one) goal=$(awk -v u="$u_bytes" -v a="$archive" 'BEGIN {
           printf "served %.2f %% of the archive (goal < 1 %%): %s", 100 * u / a, (u < a / 100) ? "met" : "missed"}') ;;
    10pct) goal=$(awk -v u="$u_bytes" -v v="$u_recv" -v r="$records" -v d="$directory" -v m="$map" 'BEGIN {
           x = u / (r + d + m); printf "served %.2f x (records + directory + map) (goal <= 1.1): %s; received %.2f x",
           x, (x <= 1.1) ? "met" : "missed", v / (r + d + m)}') ;;
    every) goal=$(awk -v u="$u_bytes" -v w="$w_bytes" 'BEGIN {
           x = u / w; printf "served %.3f x the whole download (goal <= 1.02): %s", x, (x <= 1.02) ? "met" : "missed"}') ;;
    *) goal="-" ;;
  esac
  percent() { awk -v u="$1" -v a="$archive" 'BEGIN {print 100 * u / a}'; }
  printf '%-6s %5s | %10s %4s %6s %6.2f | %10s %6.2f %10s %6.2f %4s %6s %6.2f | %s\n' "$case" \
    "$changed" "$w_bytes" "$w_cmds" "$(modelled "$w_bytes" "$w_cmds")" "$w_secs" "$u_bytes" \
    "$(percent "$u_bytes")" "$u_recv" "$(percent "$u_recv")" "$u_cmds" \
    "$(modelled "$u_bytes" "$u_cmds")" "$u_secs" "$goal"
done <"$table"
echo "(whole, update: bytes the server's log says it sent, the digest list and the map included;"
echo " received: the bytes that reached the update; % of the archive; link s: bytes sent / 2.5 MB/s"
echo " + commands x 40 ms; loop s: download and unpack over version 1 on loopback)"

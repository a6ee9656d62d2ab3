#!/usr/bin/env bash
# Benchmark: the demo installation of the ERP (program 0), from the confirmation to the
# window's close, under Wine against the demo file server without a rate limit, against
# curl downloading the same three files (library, system archive, ERP archive) plus
# Info-ZIP unzip of the two archives, in the same run. That comparison mostly measures Wine;
# the fair one beside it does the same downloads and unpacks with the Windows builds of the
# dev tools under Wine (ftpget.exe: the installer's FTP routines; zipx.exe: its extractor),
# the run's own building blocks. Rounds alternate; prints the medians and the ratios of the
# times: installer / (curl + unzip) (goal: at most 1.0) and installer / (ftpget.exe +
# zipx.exe) (goal: at most 1.1, the run adding no more than a tenth to its building blocks).
#   bench/install/run.sh        (ROUNDS=3 PAYLOAD_MB=40)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
cd "$ROOT"
ROUNDS=${ROUNDS:-3}
PAYLOAD_MB=${PAYLOAD_MB:-40}

bash scripts/setup
cmake -S . -B build/win64 -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake >/dev/null
cmake --build build/win64 -j "$(nproc)" \
  --target zorn_Install guidriver demoupdater ziplib190 democontrol_runtime ftpget zipx >/dev/null

source scripts/wine-env
bin=$ROOT/build/win64/bin
work=$ROOT/build/bench-install
site=$WINEPREFIX/drive_c/bench-setup
rm -rf "$work" && mkdir -p "$work/out"
echo "== the demo site with $PAYLOAD_MB MB of payload per program"
/usr/bin/python3 tools/demosite/make_site.py --bin "$bin" --root "$work/site" \
  --payload-mb "$PAYLOAD_MB" | sed 's/^/  /'

zorn_xvfb_start
zorn_wine_start
/usr/bin/python3 tools/demosite/ftp_server.py --root "$work/site" --port-file "$work/ftp-port" \
  --log "$work/ftp.log" </dev/null >/dev/null 2>&1 &
ftp_pid=$!
for _ in $(seq 100); do [ -s "$work/ftp-port" ] && break; sleep 0.1; done
port=$(cat "$work/ftp-port")
tools/custinfo/fixture.sh start "$work/custinfo" --var "ftp_port=$port"
trap 'tools/custinfo/fixture.sh stop "$work/custinfo"; kill $ftp_pid 2>/dev/null; zorn_wine_stop; zorn_xvfb_stop' EXIT
driver() { zorn_wine "$bin/guidriver.exe" "$@"; }
now() { date +%s.%N; }

# One installation; prints three figures in seconds: the run itself, from its connection to
# the file server to the desktop link (its last step before the close); the confirmation
# (the driver's press of Yes) to the link; and the confirmation to the end of the process.
# Under Xvfb without a window manager Wine waits about 2 s whenever a top-level window
# closes (the question box, the main window); the first figure leaves both waits out.
run_installer() {
  rm -rf "$WINEPREFIX/drive_c/zorn_ERP10" "$site"
  mkdir -p "$site"
  cp "$bin/zorn_Install.exe" "$site/"
  printf '[Deployment]\nCustInfoBase=http://127.0.0.1:%s\n' "$(cat "$work/custinfo/port")" \
    >"$site/zorn_Deploy.ini"
  (cd "$site" && exec env LC_ALL="$ZORN_WINE_LOCALE" "$ZORN_WINE" zorn_Install.exe) \
    </dev/null >/dev/null 2>&1 &
  local pid=$!
  driver wait-window 30000 >/dev/null
  driver settext txt_UserID DEMO >/dev/null
  driver settext txt_Password Demo1234 >/dev/null
  driver click btn_Login >/dev/null
  driver press OK 30000 >/dev/null
  driver click pnl_CorpInstall >/dev/null
  driver wait-box 30000 >/dev/null
  local start linked end link logged connected
  link=$(ls -d "$WINEPREFIX"/drive_c/users/*/Desktop | grep -v /Public/ | head -n 1)/zorn_ERP10.lnk
  rm -f "$link"
  logged=$(wc -l <"$work/ftp.log")
  start=$(now)
  driver press YES 30000 >/dev/null
  until [ -f "$link" ]; do
    kill -0 "$pid" 2>/dev/null || { echo "the installer ended without a link" >&2; exit 1; }
    sleep 0.01
  done
  linked=$(now)
  wait "$pid" || true
  end=$(now)
  [ -f "$WINEPREFIX/drive_c/zorn_ERP10/Lib/zorn_Core1.dat" ] || { echo "not installed" >&2; exit 1; }
  # The run's own start: its connection to the file server, as the server logged it.
  connected=$(tail -n +"$((logged + 1))" "$work/ftp.log" | grep -m 1 'session opened' | cut -c1-23 |
    sed 's/,/./' | xargs -I{} date -d {} +%s.%N)
  linked=$(stat -c %.9Y "$link")
  awk -v a="$start" -v c="$connected" -v l="$linked" -v b="$end" 'BEGIN {print l - c, l - a, b - a}'
}

# curl fetches the three files, unzip unpacks the two archives; prints the seconds.
run_curl_unzip() {
  local out=$work/out start end
  rm -rf "$out" && mkdir -p "$out/program/Modules"
  start=$(now)
  for f in ZipLib190.dll zorn_System10.Zip zorn_ERP10.Zip; do
    curl -s -S -o "$out/$f" "ftp://zornftp:Ftp%23Pass1@127.0.0.1:$port/ftpdown/ASP/zorn_Install/$f"
  done
  unzip -q -o "$out/zorn_System10.Zip" -d "$out/program/Modules"
  unzip -q -o "$out/zorn_ERP10.Zip" -d "$out/program"
  end=$(now)
  awk -v a="$start" -v b="$end" 'BEGIN {print b - a}'
}

# The same with the Windows builds of ftpget and zipx under Wine; prints the seconds.
run_wine_tools() {
  local out=$work/wout start end
  rm -rf "$out" && mkdir -p "$out/program/Modules"
  start=$(now)
  for f in ZipLib190.dll zorn_System10.Zip zorn_ERP10.Zip; do
    ZORN_FTP_PASSWORD='Ftp#Pass1' zorn_wine "$ROOT/build/win64/tools/ftpget/ftpget.exe" --quiet \
      --port "$port" --user zornftp 127.0.0.1 "/ftpdown/ASP/zorn_Install/$f" "Z:$out/$f" >/dev/null
  done
  zorn_wine "$ROOT/build/win64/tools/zip/zipx.exe" -q "Z:$out/zorn_System10.Zip" \
    "Z:$out/program/Modules" >/dev/null
  zorn_wine "$ROOT/build/win64/tools/zip/zipx.exe" -q "Z:$out/zorn_ERP10.Zip" "Z:$out/program" \
    >/dev/null
  end=$(now)
  [ -f "$out/program/Lib/zorn_Core1.dat" ] || { echo "zipx.exe did not unpack" >&2; exit 1; }
  awk -v a="$start" -v b="$end" 'BEGIN {print b - a}'
}

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
column() { awk -v c="$1" '{print $c}'; }

bytes=$(stat -c %s "$work/site/ftpdown/ASP/zorn_Install/"{ZipLib190.dll,zorn_System10.Zip,zorn_ERP10.Zip} |
  awk '{s += $1} END {print s}')
echo "== $ROUNDS rounds: $bytes bytes downloaded and unpacked per installation (tools alternate)"
: >"$work/installer.times"
: >"$work/curl.times"
: >"$work/tools.times"
run_curl_unzip >/dev/null  # warm-up: the archives into the page cache
run_wine_tools >/dev/null
for round in $(seq "$ROUNDS"); do
  case $((round % 3)) in
    1) order="installer curl tools" ;;
    2) order="curl tools installer" ;;
    *) order="tools installer curl" ;;
  esac
  for tool in $order; do
    sync; sleep 1
    case $tool in
      installer) t=$(run_installer) ;;
      curl) t=$(run_curl_unzip) ;;
      tools) t=$(run_wine_tools) ;;
    esac
    echo "$t" >>"$work/$tool.times"
    printf '  round %d  %-12s %s s\n' "$round" "$tool" "$t"
  done
done
run_s=$(column 1 <"$work/installer.times" | median)
linked_s=$(column 2 <"$work/installer.times" | median)
closed_s=$(column 3 <"$work/installer.times" | median)
curl_s=$(median <"$work/curl.times")
ratio() { awk -v i="$1" -v c="$curl_s" 'BEGIN {printf "%.2f", i / c}'; }
printf '\nmedian  installer     %6.2f s run (connection to link), %6.2f s confirmation to link,' \
  "$run_s" "$linked_s"
printf ' %6.2f s confirmation to end (under Wine)\n' "$closed_s"
printf 'median  curl + unzip  %6.2f s (native)\n' "$curl_s"
printf 'ratio installer / (curl + unzip): %s run, %s to the link, %s to the end (goal: at most 1.0)\n' \
  "$(ratio "$run_s")" "$(ratio "$linked_s")" "$(ratio "$closed_s")"
tools_s=$(median <"$work/tools.times")
printf 'median  ftpget.exe + zipx.exe  %6.2f s (under Wine)\n' "$tools_s"
printf 'ratio installer / (ftpget.exe + zipx.exe): %s run (goal: at most 1.1)\n' \
  "$(awk -v i="$run_s" -v c="$tools_s" 'BEGIN {printf "%.2f", i / c}')"

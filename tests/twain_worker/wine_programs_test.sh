#!/usr/bin/env bash
# The 32-bit Windows programs under wine, driven through pipes as the app
# drives them: a GUI-subsystem program's standard streams, the null device
# under what a driver prints, a non-ASCII path, GDI+ on a 24-bit bitmap, and
# the crash report with its exit status. Run by ctest -L wine.
# The worker also runs over the scripted DSM built as TWAINDSM.dll beside a
# copy of it: its own Win32 path, a real window of the driver under Xvfb.
#   wine_programs_test.sh <qiv_twain_worker.exe> <qiv_twain_worker_fake.exe> <folder of TWAINDSM.dll and the worker>
set -uo pipefail
worker=${1:?worker} fake=${2:?fake} overDll=${3:?folder}/qiv_twain_worker.exe
export WINEDEBUG=-all
# A new wine prefix asks for no .NET or browser engine.
export WINEDLLOVERRIDES="mscoree,mshtml="
# One display for the whole run, where Xvfb is at hand: wine's server keeps
# the display it started with, so a window made later on another fails.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null && [ -z "${QIV_WINE_UNDER_XVFB:-}" ]; then
  wineserver -w 2>/dev/null
  QIV_WINE_UNDER_XVFB=1 exec xvfb-run -a bash "$0" "$@"
fi
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# Runs a program with the given command lines, its input held open until a
# line holding the wait-for text has come (or 60 s have passed); sets out and
# status.
run() {  # program scenario wait-for line...
  local program=$1 scenario=$2 until=$3
  shift 3
  local file=$folder/out.txt
  rm -f "$file"
  {
    for line in "$@"; do printf '%s\n' "$line"; done
    for _ in $(seq 600); do grep -q -- "$until" "$file" 2>/dev/null && break; sleep 0.1; done
  } | QIV_TWAIN_FAKE_SCENARIO=$scenario timeout 90 wine "$program" >"$file"
  status=${PIPESTATUS[1]}
  out=$(cat "$file")
}

# The worker: "ready" first, a reply, and "bye" with status 0 when its input ends.
run "$worker" "" '"pong"' '{"cmd":"ping","id":1}'
[ "$(echo "$out" | head -1 | cut -c1-40)" = '{"event":"ready","protocol":1,"arch":"x8' ] || fail "ready first: $out"
echo "$out" | grep -qx '{"event":"pong","id":1,"protocol":1,"arch":"x86","dsm":\(true\|false\)}' || fail "pong: $out"
[ "$(echo "$out" | tail -1)" = '{"event":"bye"}' ] || fail "bye last: $out"
[ "$status" = 0 ] || fail "exit status $status"

# A capture to a non-ASCII path, with a driver that prints to the standard output.
png="$folder/عکس دندان.png"
run "$fake" '{"sources":[{"printOnEnable":"driver noise\n","image":{"width":64,"height":32}}]}' '"id":2' \
  "{\"cmd\":\"capture\",\"id\":2,\"out\":\"$png\"}"
echo "$out" | grep -qF "{\"event\":\"captured\",\"id\":2,\"path\":\"$png\",\"width\":64,\"height\":32,\"bitDepth\":16}" ||
  fail "capture: $out"
echo "$out" | grep -v '^{"event":' && fail "driver output reached the protocol"
[ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "no PNG at $png"

# A 24-bit native bitmap becomes a colour PNG through GDI+.
rgb=$folder/rgb.png
run "$fake" '{"sources":[{"acceptsMemory":false,"native":"rgb24","image":{"width":64,"height":32}}]}' '"id":3' \
  "{\"cmd\":\"capture\",\"id\":3,\"out\":\"$rgb\"}"
echo "$out" | grep -qF '"event":"captured","id":3' || fail "native capture: $out"
[ "$(od -An -tx1 -j 16 -N 10 "$rgb" | tr -d ' \n')" = 00000040000000200802 ] || fail "not a 64 x 32 colour PNG"

# A fault during the transfer: one crash line naming the capture, then the end
# (wine passes on the low byte of the exception code as the exit status).
run "$fake" '{"sources":[{"onTransfer":"crash"}]}' 'crash' '{"cmd":"capture","id":5,"out":"C:\\never.png"}'
echo "$out" | grep -qx '{"event":"error","id":5,"code":"crash","message":"exception 0xC0000005 during transferring"}' ||
  fail "crash line: $out"
[ "$status" = 5 ] || fail "crash exit status $status"

# The worker over the scripted TWAINDSM.dll: the library's stdcall entry, its
# global blocks and the thread's messages carry a memory transfer.
run "$overDll" '{"sources":[{"name":"DLL Sensor","major":3,"minor":2,"image":{"width":300,"height":200}}]}' '"id":2' \
  '{"cmd":"list","id":1}' "{\"cmd\":\"capture\",\"id\":2,\"out\":\"$folder/dll.png\"}"
echo "$out" | grep -qF '{"event":"sources","id":1,"sources":["DLL Sensor"],"details":[{"name":"DLL Sensor","version":"3.2","manufacturer":"Fake Maker"}]}' ||
  fail "list over the DLL: $out"
echo "$out" | grep -qF "{\"event\":\"captured\",\"id\":2,\"path\":\"$folder/dll.png\",\"width\":300,\"height\":200,\"bitDepth\":16}" ||
  fail "capture over the DLL: $out"
checks=5

# Its driver window, on a display: found and brought forward once, then closed
# by a cancel, which the driver answers by asking to be closed.
if [ -n "${DISPLAY:-}" ]; then
  file=$folder/window.txt
  {
    printf '%s\n' '{"cmd":"capture","id":3,"out":"C:\\never.png"}'
    for _ in $(seq 600); do grep -q '"dialog"' "$file" 2>/dev/null && break; sleep 0.1; done
    printf '%s\n' '{"cmd":"cancel"}'
    for _ in $(seq 600); do grep -q '"id":3' "$file" 2>/dev/null && break; sleep 0.1; done
  } | QIV_TWAIN_FAKE_SCENARIO='{"sources":[{"events":[]}]}' timeout 90 wine "$overDll" >"$file"
  out=$(cat "$file")
  [ "$(echo "$out" | grep -c '"dialog"')" = 1 ] || fail "one dialog event: $out"
  echo "$out" | grep -qx '{"event":"state","state":"dialog","detail":"100,80 640x480"}' || fail "dialog: $out"
  echo "$out" | grep -qx '{"event":"error","id":3,"code":"\(no_image\|cancelled\)","message":"capture failed"}' ||
    fail "cancel: $out"
  checks=6
else
  echo "skipped: the driver window (no display)"
fi

if [ "$failures" -eq 0 ]; then echo "$checks passed, 0 failed"; else echo "$((checks - failures)) passed, $failures failed"; fi
exit $((failures > 0))

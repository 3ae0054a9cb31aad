#!/usr/bin/env bash
# The run command on a clean data folder: the local backend seeds the demo
# clinic once, a second start reuses its data, the app is started with the
# backend's two values, what the backend says later (an SMS code) reaches the
# console while the app runs, and the backend is stopped when the app ends.
# The backend's data kept by an earlier run command inside the app's folders
# is found and moved to its own. Then the real app, started twice in a row
# over one fresh home as on a machine without a desktop session (no display,
# no session bus): the demo gets a keyring of its own, the app passes its
# secure storage to its first page, the owner signs in, and the second start
# finds the same clinic, its passwords and the patient added in the first;
# the console says the app runs offscreen, where its log is and how to stop
# it, and the way it names stops it. A desktop start after them (a session
# bus with a keyring of its own and a display) opens the same store with its
# key. The other way round over another home: the desktop first, the clinic
# signed in there, then one start without the desktop leaves the desktop's
# store and key alone, and the next desktop start opens it with its key.
# Last, the app with a user at it closes its window after a DICOM push: it
# ends within 2 s and the run command returns.
# Usage: run_script_test.sh <project root> <build folder>
set -euo pipefail
root=$1
build=$2
work=$(mktemp -d)
run_pid=""
cleanup() {
  if declare -F stop_desktop >/dev/null; then stop_desktop; fi
  if [ -n "$run_pid" ]; then
    pkill -TERM -P "$run_pid" 2>/dev/null || true
    wait "$run_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# A stand-in for the app: shows the environment file it was given, and the
# backend's answer at that address, then ends.
mkdir -p "$work/build/src" "$work/build/local_backend"
ln -s "$build/local_backend/qiv_local_backend" "$work/build/local_backend/qiv_local_backend"
cat >"$work/build/src/qiv_desk" <<'APP'
#!/usr/bin/env bash
echo "APP ENV FILE: $QIV_ENV_FILE"
cat "$QIV_ENV_FILE"
url=$(sed -n 's/^SUPABASE_URL_IR=//p' "$QIV_ENV_FILE")
key=$(sed -n 's/^SUPABASE_ANON_KEY_IR=//p' "$QIV_ENV_FILE")
echo "APP SAW STATUS $(curl -s -o /dev/null -w '%{http_code}' -H "apikey: $key" "$url/rest/v1/client_config")"
# A second app with the environment file of an earlier start: signs in as the
# demo's owner and pulls the clinic's changes.
if [ -n "${QIV_TEST_SECOND_ENV:-}" ]; then
  url2=$(sed -n 's/^SUPABASE_URL_IR=//p' "$QIV_TEST_SECOND_ENV")
  key2=$(sed -n 's/^SUPABASE_ANON_KEY_IR=//p' "$QIV_TEST_SECOND_ENV")
  token=$(curl -s -X POST -H "apikey: $key2" -H 'Content-Type: application/json' \
    "$url2/auth/v1/token?grant_type=password" \
    -d "{\"email\": \"${QIV_TEST_OWNER%% *}@users.qivdesk.app\", \"password\": \"${QIV_TEST_OWNER##* }\"}" |
    sed -n 's/.*"access_token":"\([^"]*\)".*/\1/p')
  pulled=$(curl -s -o "$QIV_TEST_SECOND_ENV.pull" -w '%{http_code}' -X POST -H "apikey: $key2" \
    -H "Authorization: Bearer $token" -H 'Content-Type: application/json' "$url2/rest/v1/rpc/sync_pull" \
    -d '{"p_cursors": {"patients": {"since": "0"}}, "p_limit": 5}')
  grep -q '"rows":\[{' "$QIV_TEST_SECOND_ENV.pull" && echo "SECOND APP SYNCED $pulled"
fi
# A sign-up's SMS code, asked for while the app runs, is on the console at once.
if [ -n "${QIV_TEST_CONSOLE:-}" ]; then
  curl -s -o /dev/null -X POST -H "apikey: $key" -H "Authorization: Bearer $key" -H 'Content-Type: application/json' \
    "$url/functions/v1/sms-otp" -d '{"action":"send","purpose":"signup","mobile":"09120000001"}'
  for _ in $(seq 100); do
    grep -Eq '^SMS code for 09120000001 \(signup\): [0-9]{6}$' "$QIV_TEST_CONSOLE" && { echo "APP SAW THE SMS CODE ON THE CONSOLE"; break; }
    sleep 0.1
  done
fi
APP
chmod +x "$work/build/src/qiv_desk"

fail() { echo "FAIL: $*" >&2; echo "---- output ----" >&2; cat "$work/out" >&2; exit 1; }
run() {
  env -u QIV_ENV_FILE -u DBUS_SESSION_BUS_ADDRESS QIV_RUN_SKIP_BUILD=1 QIV_BUILD_DIR="$work/build" QIV_LOCAL_BACKEND_DATA="$work/data" \
    XDG_DATA_HOME="$work/xdg" "$@" bash "$root/scripts/run.sh" >"$work/out" 2>&1 || fail "run.sh ended with $?"
}
# The project root must hold no .env for this test; a copy without one.
mkdir -p "$work/project/scripts"
cp "$root/scripts/run.sh" "$work/project/scripts/run.sh"
root="$work/project"

run QIV_TEST_CONSOLE="$work/out"
cp "$work/out" "$work/run1.out"
grep -q '^Seeded the demo clinic' "$work/out" || fail "first start did not seed"
grep -q '^APP SAW THE SMS CODE ON THE CONSOLE$' "$work/out" || fail "the SMS code did not reach the console while the app ran"
sed '/^APP ENV FILE/q' "$work/out" | grep -q '^SUPABASE_' && fail "the backend's values for the app were shown on the console"
for role in owner dentist assistant receptionist; do
  grep -Eq "^  $role +user: [a-z]+ +password: [A-Za-z0-9]{12}$" "$work/out" || fail "no sign-in for $role"
done
grep -q '^APP SAW STATUS 200$' "$work/out" || fail "the app did not reach the backend"
grep -q '^SUPABASE_URL_IR=http://127.0.0.1:[0-9]*$' "$work/out" || fail "no URL in the app's environment file"
first_users=$(grep 'password:' "$work/out")
env_file=$(sed -n 's/^APP ENV FILE: //p' "$work/out")
[ ! -e "$env_file" ] || fail "the temporary environment file outlived the run"
pgrep -f "$work/build/local_backend/qiv_local_backend" >/dev/null && fail "the backend still runs after the app ended"
[ "$(stat -c %a "$work/data/demo_users.json")" = 600 ] || fail "the demo sign-ins are readable by others"

first_password=$(cat "$work/data/keyring/unlock_password" 2>/dev/null || true)
# The port of the first start is kept in the data folder, and the app's
# values for a second app beside it, readable by this user only.
first_url=$(sed -n 's/^Local backend at //p' "$work/run1.out")
[ "$(cat "$work/data/port")" = "${first_url##*:}" ] || fail "the first start's port was not kept"
[ "$(stat -c %a "$work/data/app.env")" = 600 ] || fail "the second app's environment file is readable by others"
grep -qx "SUPABASE_URL_IR=$first_url" "$work/data/app.env" || fail "the second app's environment file names another address"
cp "$work/data/app.env" "$work/first.env"
owner_sign_in=$(sed -n 's/^  owner *user: \([a-z]*\) *password: \([A-Za-z0-9]*\)$/\1 \2/p' "$work/run1.out")

run QIV_TEST_SECOND_ENV="$work/first.env" QIV_TEST_OWNER="$owner_sign_in"
grep -q '^Demo clinic in ' "$work/out" || fail "second start seeded again"
[ "$(grep 'password:' "$work/out")" = "$first_users" ] || fail "second start shows other sign-ins"
grep -q '^APP SAW STATUS 200$' "$work/out" || fail "the app did not reach the backend on the second start"
grep -qx "Local backend at $first_url" "$work/out" || fail "the second start took another port"
grep -qx 'SECOND APP SYNCED 200' "$work/out" || fail "a second app with the first start's environment file did not sync"

# Another program on the kept port: the start takes a free one and says so,
# and the port kept for the next start stays the first one.
python3 -c 'import socket, sys, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(); time.sleep(60)' "${first_url##*:}" &
holder=$!
for _ in $(seq 50); do (exec 3<>"/dev/tcp/127.0.0.1/${first_url##*:}") 2>/dev/null && break; sleep 0.1; done
run
kill "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true
grep -q "^Note: the local backend's port ${first_url##*:} is taken" "$work/out" || fail "a taken port was not told"
grep -q '^APP SAW STATUS 200$' "$work/out" || fail "the app did not reach the backend beside a taken port"
[ "$(cat "$work/data/port")" = "${first_url##*:}" ] || fail "a taken port replaced the kept one"

# The backend's data where an earlier run command kept it, inside a folder
# named after the app (and where an app of that time moved it with its own
# data): the run command without a data folder of its choice finds that
# clinic, moves it to the backend's own folder and leaves the app's alone.
for earlier in qiv_desk/local_backend Qiv/qiv_desk/local_backend; do
  xdg="$work/xdg-$(echo "$earlier" | tr / _)"
  mkdir -p "$(dirname "$xdg/$earlier")" "$xdg/Qiv/qiv_desk/documents"
  cp -a "$work/data" "$xdg/$earlier"
  env -u QIV_ENV_FILE -u DBUS_SESSION_BUS_ADDRESS -u QIV_LOCAL_BACKEND_DATA QIV_RUN_SKIP_BUILD=1 QIV_BUILD_DIR="$work/build" \
    XDG_DATA_HOME="$xdg" bash "$root/scripts/run.sh" >"$work/out" 2>&1 || fail "run.sh ended with $?"
  grep -q "^Demo clinic in $xdg/qiv_local_backend$" "$work/out" || fail "the clinic in $earlier was not found"
  [ "$(grep 'password:' "$work/out")" = "$first_users" ] || fail "the clinic in $earlier came with other sign-ins"
  [ ! -e "$xdg/$earlier" ] || fail "the backend's data is still in $earlier"
  [ -d "$xdg/Qiv/qiv_desk/documents" ] || fail "the app's own folder was touched"
done

# A hosted backend in .env: no local backend is started.
printf 'SUPABASE_URL_IR=https://example.invalid\nSUPABASE_ANON_KEY_IR=k\n' >"$root/.env"
env -u QIV_ENV_FILE QIV_RUN_SKIP_BUILD=1 QIV_BUILD_DIR="$work/build" QIV_LOCAL_BACKEND_DATA="$work/data2" \
  bash "$root/scripts/run.sh" >"$work/out" 2>&1 || true
grep -q "^APP ENV FILE: $root/.env$" "$work/out" || fail "the project's .env was not handed to the app"
[ ! -e "$work/data2" ] || fail "a local backend was started although .env names a hosted one"
grep -q '^demo keyring' "$work/out" && fail "a demo keyring was made for a hosted backend"
rm "$root/.env"

# The demo's own keyring, made on the first start when the session bus has no
# Secret Service: its files and unlock password in the demo's data folder,
# the password readable by this user only and kept for the next start.
grep -q '^demo keyring: ' "$work/run1.out" || fail "no demo keyring on a machine without a session bus"
password="$work/data/keyring/unlock_password"
[ -s "$password" ] || fail "no unlock password was drawn"
[ "$(stat -c %a "$password")" = 600 ] || fail "the keyring's unlock password is readable by others"
[ "$(stat -c %a "$work/data/keyring")" = 700 ] || fail "the keyring folder is open to others"
ls "$work/data/keyring/keyrings/"*.keyring >/dev/null 2>&1 || fail "no keyring file in the demo's data folder"
[ "$(cat "$password")" = "$first_password" ] || fail "the second start drew another unlock password"

# The real app, started by run.sh as a user of a server or a container would:
# no display, no session bus, a fresh home.
# The home of the real starts, and the build whose app they start.
home="$work/home" real_build="$build"
app_log() { find "$home" -path '*qiv_logs*' -type f -name '*.log' -exec cat {} + 2>/dev/null || true; }
real_run() {
  env -i PATH="$PATH" HOME="$home" LANG=C.UTF-8 QIV_RUN_SKIP_BUILD=1 QIV_BUILD_DIR="$real_build" \
    ${desktop_bus:+DBUS_SESSION_BUS_ADDRESS="$desktop_bus"} ${desktop_display:+DISPLAY="$desktop_display"} \
    bash "$root/scripts/run.sh" "$@" >"$work/real.out" 2>&1 &
  run_pid=$!
  # The app's first page follows the start-up road; at most two minutes on a busy machine.
  for _ in $(seq 1200); do
    app_log | grep -q 'launching app' && break
    app_log | grep -q 'Fatal error during startup' && break
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.1
  done
}
stop_real_run() {
  # The app is run.sh's child; once it ends, run.sh stops what it started.
  pkill -TERM -P "$run_pid" qiv_desk 2>/dev/null || true
  wait "$run_pid" 2>/dev/null || true
  run_pid=""
}
# As the owner of the clinic this run started: $1 method, $2 path, $3 body.
as_owner() {
  curl -s -o "$work/answer.json" -w '%{http_code}' -X "$1" -H 'Content-Type: application/json' -H "apikey: $anon" \
    -H "Authorization: Bearer $token" "$url$2" ${3:+-d "$3"}
}
kept_patient=7d1f6a1e-0000-4000-8000-000000000001
# A desktop session of the same user: a session bus with a keyring of its
# own (its files in $1, kept from one session to the next), which holds none
# of the demo's keys, and a display where Xvfb is installed.
desktop_bus="" desktop_bus_pid="" desktop_keyring_pid="" desktop_display="" desktop_x_pid=""
start_desktop() {
  local bus
  bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
  desktop_bus=$(sed -n 1p <<<"$bus")
  desktop_bus_pid=$(sed -n 2p <<<"$bus")
  mkdir -p "$1" "$work/desktop-run"
  chmod 700 "$work/desktop-run"
  echo desktop-password | DBUS_SESSION_BUS_ADDRESS="$desktop_bus" XDG_DATA_HOME="$1" \
    XDG_RUNTIME_DIR="$work/desktop-run" gnome-keyring-daemon --foreground --unlock --components=secrets \
    >"$work/desktop-keyring.out" 2>&1 &
  desktop_keyring_pid=$!
  if command -v Xvfb >/dev/null; then
    : >"$work/display"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    desktop_x_pid=$!
    for _ in $(seq 300); do
      [ -s "$work/display" ] && break
      kill -0 "$desktop_x_pid" 2>/dev/null || break
      sleep 0.1
    done
    [ -s "$work/display" ] || fail "the desktop's X server did not start"
    desktop_display=":$(tr -dc 0-9 <"$work/display")"
  fi
  for _ in $(seq 100); do
    DBUS_SESSION_BUS_ADDRESS="$desktop_bus" dbus-send --session --print-reply --dest=org.freedesktop.DBus \
      /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
      grep -q 'boolean true' && return 0
    sleep 0.1
  done
  fail "the desktop's keyring did not start"
}
stop_desktop() {
  [ -n "$desktop_keyring_pid" ] && kill -TERM "$desktop_keyring_pid" 2>/dev/null || true
  [ -n "$desktop_bus_pid" ] && kill -TERM "$desktop_bus_pid" 2>/dev/null || true
  if [ -n "$desktop_x_pid" ]; then
    kill -TERM "$desktop_x_pid" 2>/dev/null || true
    wait "$desktop_x_pid" 2>/dev/null || true
  fi
  desktop_bus="" desktop_bus_pid="" desktop_keyring_pid="" desktop_display="" desktop_x_pid=""
}
# The app's local store, and whether the keyring on the session bus $1 holds
# its key (the entry QtKeychain writes for it; no secret is read). run.sh
# asks keyrings for the entry of the name the app gives its key.
app_store() { echo "$home/.local/share/Qiv/qiv_desk/qiv_app_secure.db"; }
key_entry=$(sed -n 's/.*kCipherKeyStorageKey = "\([^"]*\)";.*/\1/p' \
  "$(dirname "${BASH_SOURCE[0]}")/../../src/data/local/encrypted_database.h")
[ -n "$key_entry" ] || fail "the name of the app's database key is not in encrypted_database.h"
grep -q "server,qiv_desk,user,$key_entry " "$root/scripts/run.sh" ||
  fail "run.sh asks keyrings for another entry than the app's database key ($key_entry)"
key_in_keyring() {
  DBUS_SESSION_BUS_ADDRESS="$1" dbus-send --session --print-reply --dest=org.freedesktop.secrets \
    /org/freedesktop/secrets org.freedesktop.Secret.Service.SearchItems \
    "dict:string:string:server,qiv_desk,user,$key_entry" 2>/dev/null | grep -q 'object path'
}
# The app of a real start running, and the words of a start without a display.
app_runs() {
  app_pid=$(pgrep -P "$run_pid" -x qiv_desk || true)
  [ -n "$app_pid" ] || fail "$1: the app is not running"
}
offscreen_words() {
  grep -qx 'No display: the app runs offscreen, with no window to see or close.' "$work/real.out" &&
    grep -qx "Its log: $home/.local/share/Qiv/qiv_desk/qiv_logs/app.log" "$work/real.out" &&
    grep -qx "To stop it, press Ctrl+C here, or from another shell: kill $run_pid" "$work/real.out"
}
if [ -x "$build/src/qiv_desk" ]; then
  mkdir -p "$work/home"
  real_data="$work/home/.local/share/qiv_local_backend"
  for start in first second desktop; do
    # The third start is on a desktop with a keyring of its own, over the same home.
    [ "$start" = desktop ] && start_desktop "$work/desktop-keyring"
    real_run
    cp "$work/real.out" "$work/out"
    app_log >>"$work/out"
    grep -q '^demo keyring: ' "$work/real.out" || fail "$start real start: no demo keyring"
    app_log | grep -q 'Fatal error during startup' && fail "$start real start: the start failed"
    app_log | grep -q 'Local database ready' || fail "$start real start: the app did not pass its secure storage"
    app_log | grep -q 'launching app' || fail "$start real start: the app did not reach its sign-in"
    if [ "$start" = first ]; then
      app_log | grep -q 'cipher key created' || fail "first real start: no key was made for the store"
    else
      app_log | grep -q 'cipher key found' || fail "$start real start: the store's key was not found"
    fi
    app_runs "$start real start"
    if [ "$start" != desktop ] || [ -z "$desktop_display" ]; then
      offscreen_words || fail "$start real start: the console does not say the app runs offscreen, its log and how to stop it"
      [ -s "$home/.local/share/Qiv/qiv_desk/qiv_logs/app.log" ] || fail "$start real start: no log where the console says"
    else
      grep -q 'offscreen' "$work/real.out" && fail "desktop real start: the console says the app runs offscreen"
    fi
    grep -q "in $real_data\$" "$work/real.out" || fail "$start real start: the backend's data is not in its own folder"
    # The owner's printed sign-in, at the backend this run started.
    url=$(sed -n 's/^Local backend at //p' "$work/real.out")
    owner=$(sed -n 's/^  owner *user: \([a-z]*\) *password: \([A-Za-z0-9]*\)$/\1 \2/p' "$work/real.out")
    # The public key is in the environment file run.sh handed the app.
    env_file=$(tr '\0' '\n' <"/proc/$app_pid/environ" | sed -n 's/^QIV_ENV_FILE=//p')
    anon=$(sed -n 's/^SUPABASE_ANON_KEY_IR=//p' "$env_file")
    status=$(curl -s -o "$work/token.json" -w '%{http_code}' -X POST -H 'Content-Type: application/json' \
      -H "apikey: $anon" \
      "$url/auth/v1/token?grant_type=password" \
      -d "{\"email\": \"${owner%% *}@users.qivdesk.app\", \"password\": \"${owner##* }\"}")
    [ "$status" = 200 ] || fail "$start real start: the owner's printed sign-in was refused ($status)"
    token=$(sed -n 's/.*"access_token": *"\([^"]*\)".*/\1/p' "$work/token.json")
    if [ "$start" = first ]; then
      grep -q '^Seeded the demo clinic' "$work/real.out" || fail "first real start: no demo clinic was seeded"
      first_real_users=$(grep 'password:' "$work/real.out")
      [ "$(as_owner GET '/rest/v1/patients?select=clinic_id&limit=1')" = 200 ] || fail "first real start: no patients"
      clinic=$(sed -n 's/.*"clinic_id": *"\([^"]*\)".*/\1/p' "$work/answer.json")
      [ "$(as_owner POST /rest/v1/patients "{\"id\": \"$kept_patient\", \"clinic_id\": \"$clinic\", \"first_name\": \"Parvin\", \"last_name\": \"Kept\", \"phone_number\": \"09121234567\", \"deleted\": false, \"updated_at\": \"$(date -u +%Y-%m-%dT%H:%M:%S.000Z)\"}")" = 201 ] ||
        fail "first real start: the patient was not added"
      # A reminder the clinic sends her is shown on the run command's console,
      # where the README says a demo's messages go.
      [ "$(as_owner POST /functions/v1/send-sms '{"to": "09121234567", "template": {"kind": "recall", "patientName": "Parvin"}}')" = 200 ] ||
        fail "first real start: the reminder was not sent ($(cat "$work/answer.json"))"
      for _ in $(seq 50); do
        grep -q '^send-sms to 09121234567: ' "$work/real.out" && break
        sleep 0.1
      done
      grep -q '^send-sms to 09121234567: ' "$work/real.out" || fail "first real start: the reminder is not on the console"
    else
      grep -q '^Demo clinic in ' "$work/real.out" || fail "$start real start: the demo clinic was seeded again"
      [ "$(grep 'password:' "$work/real.out")" = "$first_real_users" ] || fail "second real start: other passwords"
      [ "$(as_owner GET "/rest/v1/patients?select=last_name&id=eq.$kept_patient")" = 200 ] &&
        grep -q '"last_name": *"Kept"' "$work/answer.json" || fail "second real start: the first start's patient is gone"
    fi
    if [ "$start" = second ]; then
      # Stopped the way its console says.
      kill -TERM "$run_pid"
      for _ in $(seq 100); do
        kill -0 "$run_pid" 2>/dev/null || break
        sleep 0.1
      done
      kill -0 "$run_pid" 2>/dev/null && fail "second real start: the run command did not stop when killed as its console says"
      kill -0 "$app_pid" 2>/dev/null && fail "second real start: the app still runs after its run command was stopped"
    fi
    stop_real_run
    stop_desktop
    pgrep -f "$real_data" >/dev/null && fail "$start real start: something of the demo still runs after the app ended"
    # The next start is read from a log of its own, wherever the app keeps it.
    find "$home" -path '*qiv_logs*' -type f -name '*.log' -delete 2>/dev/null || true
  done

  # The other way round, over another fresh home: the desktop first, and the
  # clinic signed in there (the app with a user at it, below, signs in and
  # waits), so that its store holds the clinic's data and is never made anew.
  if [ -x "$build/tests/close_after_push_app" ]; then
    home="$work/home-desktop-first"
    first_home_owner=$owner
    mkdir -p "$home"
    desktop_data="$home/.local/share/qiv_local_backend"
    mkdir -p "$work/signing-build/src" "$work/signing-build/local_backend"
    ln -s "$build/tests/close_after_push_app" "$work/signing-build/src/qiv_desk"
    ln -s "$build/local_backend/qiv_local_backend" "$work/signing-build/local_backend/qiv_local_backend"
    for start in desktop signed-in headless again; do
      if [ "$start" = headless ]; then
        stop_desktop
      else
        start_desktop "$work/desktop-first-keyring"
      fi
      if [ "$start" = signed-in ]; then
        real_build="$work/signing-build" real_run --close-after-push "${owner%% *}@users.qivdesk.app" "${owner##* }"
        # The sign-in claims the store for the clinic; its mark is in the app's
        # preferences. At most two minutes on a busy machine.
        for _ in $(seq 1200); do
          grep -rqs '^local_data_clinic_id=.' "$home/.config" && break
          kill -0 "$run_pid" 2>/dev/null || break
          sleep 0.1
        done
      else
        real_run
      fi
      cp "$work/real.out" "$work/out"
      app_log >>"$work/out"
      if [ "$start" = headless ]; then
        # The run command ends at once, and says why.
        kill -0 "$run_pid" 2>/dev/null && { stop_real_run; fail "start without the desktop after it: the app was started"; }
        status=0
        wait "$run_pid" || status=$?
        run_pid=""
        [ "$status" = 1 ] || fail "start without the desktop after it: the run command ended with $status"
        grep -q "^The app's local copy of the clinic in $home/.local/share/Qiv/qiv_desk was made with another keyring" \
          "$work/real.out" || fail "start without the desktop after it: the console does not say why the app did not start"
        [ -z "$(app_log)" ] || fail "start without the desktop after it: the app started on the demo keyring"
        [ "$(sha256sum <"$(app_store)")" = "$desktop_store" ] || fail "start without the desktop after it: the store changed"
        pgrep -f "$desktop_data" >/dev/null && fail "start without the desktop after it: something of the demo still runs"
        continue
      fi
      grep -q '^demo keyring' "$work/real.out" && fail "$start start on the desktop: the app was given the demo keyring"
      app_log | grep -q 'Fatal error during startup' && fail "$start start on the desktop: the start failed"
      app_log | grep -q 'cipher key missing' && fail "$start start on the desktop: the store's key was missing"
      app_log | grep -q 'Local database ready' || fail "$start start on the desktop: the app did not pass its secure storage"
      app_log | grep -q 'launching app' || fail "$start start on the desktop: the app did not reach its first page"
      app_runs "$start start on the desktop"
      if [ "$start" = desktop ]; then
        app_log | grep -q 'cipher key created' || fail "first start on the desktop: no key was made for the store"
        owner=$(sed -n 's/^  owner *user: \([a-z]*\) *password: \([A-Za-z0-9]*\)$/\1 \2/p' "$work/real.out")
      else
        app_log | grep -q 'cipher key found' || fail "$start start on the desktop: the store's key was not found"
      fi
      [ -n "$desktop_display" ] && grep -q 'offscreen' "$work/real.out" &&
        fail "$start start on the desktop: the console says the app runs offscreen"
      [ "$start" = signed-in ] && ! grep -rqs '^local_data_clinic_id=.' "$home/.config" &&
        fail "signed-in start on the desktop: the sign-in did not claim the store for the clinic"
      key_in_keyring "$desktop_bus" || fail "$start start on the desktop: the desktop's keyring holds no key of the store"
      stop_real_run
      desktop_store=$(sha256sum <"$(app_store)")
      [ "$start" = again ] && ! grep -rqs '^local_data_clinic_id=.' "$home/.config" &&
        fail "desktop start after one without it: the store no longer belongs to the clinic"
      stop_desktop
      pgrep -f "$desktop_data" >/dev/null && fail "$start start on the desktop: something of the demo still runs after the app ended"
      find "$home" -path '*qiv_logs*' -type f -name '*.log' -delete 2>/dev/null || true
    done
    home="$work/home" real_build="$build" owner=$first_home_owner
  fi

  # The window closed once an imaging device's push waits: the app program
  # with a user at it (close_after_push_app.cpp) signs in with the receiver
  # switched on and closes its window after the push; the app ends within
  # 2 s (a generous limit, wider for a sanitized build) and the run command
  # returns. Before, the closed app hung for ever once the receiver had run.
  driver="$build/tests/close_after_push_app"
  film="$(dirname "${BASH_SOURCE[0]}")/../support/fixtures/dicom/native_u12_hb11.dcm"
  factor=${QIV_TEST_TIME_FACTOR:-1}
  grep -q '^QIV_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null && factor=5
  if [ -x "$driver" ] && command -v storescu >/dev/null; then
    mkdir -p "$work/close-build/src" "$work/close-build/local_backend"
    ln -s "$driver" "$work/close-build/src/qiv_desk"
    ln -s "$build/local_backend/qiv_local_backend" "$work/close-build/local_backend/qiv_local_backend"
    env -i PATH="$PATH" HOME="$work/home" LANG=C.UTF-8 QIV_RUN_SKIP_BUILD=1 QIV_BUILD_DIR="$work/close-build" \
      bash "$root/scripts/run.sh" --close-after-push "${owner%% *}@users.qivdesk.app" "${owner##* }" \
      >"$work/close.out" 2>&1 &
    run_pid=$!
    port=""
    for _ in $(seq $((1200 * factor))); do
      port=$(sed -n 's/^DICOM receiver listening on port \([0-9]*\)$/\1/p' "$work/close.out")
      [ -n "$port" ] && break
      kill -0 "$run_pid" 2>/dev/null || break
      sleep 0.1
    done
    closed_out() { cp "$work/close.out" "$work/out"; app_log >>"$work/out"; }
    closed_out
    [ -n "$port" ] || fail "close after a push: the receiver did not listen after the sign-in"
    storescu -aec QIV_SCP 127.0.0.1 "$port" "$film" >>"$work/close.out" 2>&1 ||
      { closed_out; fail "close after a push: the push was not stored"; }
    for _ in $(seq $((600 * factor))); do
      kill -0 "$run_pid" 2>/dev/null || break
      sleep 0.1
    done
    closed_out
    kill -0 "$run_pid" 2>/dev/null && fail "close after a push: the run command did not return after the window closed"
    status=0
    wait "$run_pid" || status=$?
    run_pid=""
    closed_out
    [ "$status" = 0 ] || fail "close after a push: the run command ended with $status"
    grep -q '^Pushed object waiting; closing the window$' "$work/close.out" || fail "close after a push: no push waited"
    ended=$(sed -n 's/^Window closed; the app ended \([0-9]*\) ms later$/\1/p' "$work/close.out")
    [ -n "$ended" ] || fail "close after a push: the app did not end after its window closed"
    [ "$ended" -le $((2000 * factor)) ] || fail "close after a push: the app took $ended ms to end after its window closed"
    pgrep -f "$real_data" >/dev/null && fail "close after a push: something of the demo still runs after the app ended"
  fi
fi
echo "run.sh: ok"

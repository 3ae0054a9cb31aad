#!/usr/bin/env bash
# Sets up, builds and starts the desktop app.
#
# The app needs its backend's two values (SUPABASE_URL_IR, SUPABASE_ANON_KEY_IR).
# A hosted backend is named by an environment file: QIV_ENV_FILE, else ".env"
# in the project root. Without one, this script starts the local backend on
# 127.0.0.1 with its data in the user's data folder (kept between runs; the
# first start seeds a demo clinic) and points the app at it. Stopping this
# script, or closing the app, stops that backend and nothing else.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# The app a clinic runs is the release build. QIV_RUN_SKIP_BUILD=1 with
# QIV_BUILD_DIR runs programs built elsewhere (tests).
build="${QIV_BUILD_DIR:-build/release}"
if [ "${QIV_RUN_SKIP_BUILD:-0}" != 1 ]; then
  bash scripts/setup.sh
  cmake --preset release >/dev/null
  cmake --build --preset release --target qiv_desk qiv_local_backend_program
fi

# Without a display (a server, a container) the app still starts, drawn offscreen.
offscreen=""
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
  offscreen=1
fi

app="$build/src/qiv_desk"
backend="$build/local_backend/qiv_local_backend"
# The app's own folder (Qt's application data folder of "Qiv"/"qiv_desk"),
# where its local copy of the clinic and its log are.
data_home="${XDG_DATA_HOME:-${HOME:-}/.local/share}"
app_folder="$data_home/Qiv/qiv_desk"

# Offscreen, no window tells that the app runs, nor closes it: the console does.
# $1: the process id that stops the app and what this command started.
say_offscreen() {
  [ -n "$offscreen" ] || return 0
  echo "No display: the app runs offscreen, with no window to see or close."
  echo "Its log: $app_folder/qiv_logs/app.log"
  echo "To stop it, press Ctrl+C here, or from another shell: kill $1"
}

# The app keeps its database key in the desktop's secret store; on Linux that
# is the Secret Service, reached over the session bus.
secret_service_on_bus() {
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-send >/dev/null || return 1
  dbus-send --session --print-reply --reply-timeout=2000 --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'
}

# A hosted backend keeps the desktop's own keyring: without one the app shows
# its secure-storage screen, and no keyring is made up for real clinic data.
hosted() {
  echo "Hosted backend from $QIV_ENV_FILE"
  if [ "$(uname -s)" = Linux ] && ! secret_service_on_bus; then
    echo "Note: no keyring on the session bus: the app will stop at its secure-storage screen." >&2
  fi
  # The app takes this command's process.
  say_offscreen $$
  exec "$app" "$@"
}
if [ -n "${QIV_ENV_FILE:-}" ]; then
  [ -r "$QIV_ENV_FILE" ] || { echo "QIV_ENV_FILE names no readable file: $QIV_ENV_FILE" >&2; exit 1; }
  hosted "$@"
fi
if [ -f "$root/.env" ]; then
  export QIV_ENV_FILE="$root/.env"
  hosted "$@"
fi

# The local backend's data (its store, stored files and the demo keyring)
# has a folder of its own, under a name the app never uses, so that nothing
# the app does with its own folders moves it.
data="${QIV_LOCAL_BACKEND_DATA:-$data_home/qiv_local_backend}"
# Earlier, this script kept it inside a folder named after the app, from
# where the app could move it into its own folder: the last one used moves
# to the backend's folder, before anything of it runs.
if [ -z "${QIV_LOCAL_BACKEND_DATA:-}" ] && [ ! -e "$data" ]; then
  for earlier in "$data_home/qiv_desk/local_backend" "$data_home/Qiv/qiv_desk/local_backend"; do
    [ -d "$earlier" ] || continue
    if [ ! -e "$data" ]; then
      mkdir -p "$(dirname "$data")"
      mv "$earlier" "$data"
      echo "Moved the local backend's data from $earlier to $data"
      rmdir "$data_home/qiv_desk" 2>/dev/null || true
    else
      echo "Note: an older demo clinic is left in $earlier" >&2
    fi
  done
fi
mkdir -p "$data"
work=$(mktemp -d)
chmod 700 "$work"
app_pid="" backend_pid="" keyring_pid="" bus_pid=""
stop_pid() {
  if [ -n "$1" ] && kill -0 "$1" 2>/dev/null; then
    kill -TERM "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
  fi
}
stop_demo_keyring() {
  stop_pid "$keyring_pid"
  # The bus was forked away from this shell: not a child to wait for.
  if [ -n "$bus_pid" ]; then kill -TERM "$bus_pid" 2>/dev/null || true; fi
  keyring_pid="" bus_pid=""
}
stop_backend() {
  stop_pid "$app_pid"
  stop_pid "$backend_pid"
  stop_demo_keyring
  app_pid="" backend_pid=""
  rm -rf "$work"
}
trap stop_backend EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The demo on a machine without a Secret Service (a server, a container, a
# remote shell): a private session bus and a keyring of its own, whose files
# live in the demo's data folder, unlocked by a password drawn at its first
# start and kept beside them, readable by this user only. The desktop's own
# bus and keyring, when there are any, are left alone.
keyring_made() { [ -s "$data/keyring/unlock_password" ] && ls "$data/keyring/keyrings/"*.keyring >/dev/null 2>&1; }
start_demo_keyring() {
  for tool in dbus-daemon dbus-send gnome-keyring-daemon; do
    command -v "$tool" >/dev/null || { echo "The demo keyring needs $tool: run scripts/setup.sh." >&2; exit 1; }
  done
  keyring="$data/keyring"
  mkdir -p "$keyring"
  chmod 700 "$keyring"
  password="$keyring/unlock_password"
  # An empty password would leave the keyring uncreated: always a drawn one.
  if [ ! -s "$password" ]; then
    (umask 077 && head -c 24 /dev/urandom | base64 | tr -d '\n' >"$password")
  fi
  chmod 600 "$password"
  local bus
  bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
  export DBUS_SESSION_BUS_ADDRESS
  DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus")
  bus_pid=$(sed -n 2p <<<"$bus")
  mkdir -p "$work/keyring-run"
  XDG_DATA_HOME="$keyring" XDG_RUNTIME_DIR="$work/keyring-run" \
    gnome-keyring-daemon --foreground --unlock --components=secrets <"$password" >"$work/keyring.out" 2>&1 &
  keyring_pid=$!
  for _ in $(seq 100); do
    secret_service_on_bus && break
    kill -0 "$keyring_pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! secret_service_on_bus; then
    echo "The demo keyring did not start:" >&2
    cat "$work/keyring.out" >&2
    exit 1
  fi
}
say_demo_keyring() {
  echo "demo keyring: a private session bus and a keyring in $keyring (unlocked by $password, readable by you only)"
}
# The app's local copy of the clinic opens only with the key it was made
# with, and that key stays in the keyring the app was given then. So each
# start is given the keyring that holds it: on a desktop the desktop's own,
# unless a start without the desktop made the copy (its key is then in the
# demo keyring only); without a desktop the demo's, and a copy whose key is
# in the desktop's keyring is left to the desktop, unopened: the app would
# refuse it, or make a copy anew that the desktop's key no longer opens.
app_store_made() {
  # Also in the folder of an earlier install, which the app moves at its start.
  [ -e "$app_folder/qiv_app_secure.db" ] || [ -e "$data_home/qiv_desk/qiv_app_secure.db" ]
}
# Whether the keyring on the session bus holds the app's database key, locked
# or not. Asked by the entry's attributes (QtKeychain's, for the service
# "qiv_desk" and the name kCipherKeyStorageKey of src/data/local/
# encrypted_database.h): no secret is read.
holds_app_key() {
  dbus-send --session --print-reply --reply-timeout=5000 --dest=org.freedesktop.secrets /org/freedesktop/secrets \
    org.freedesktop.Secret.Service.SearchItems dict:string:string:server,qiv_desk,user,iks_pv_sokrje_mso_y8 \
    2>/dev/null | grep -q 'object path'
}
if [ "$(uname -s)" = Linux ]; then
  if secret_service_on_bus; then
    if app_store_made && ! holds_app_key && keyring_made; then
      desktop_bus=$DBUS_SESSION_BUS_ADDRESS
      start_demo_keyring
      if holds_app_key; then
        say_demo_keyring
        echo "(a start without a desktop made the app's local copy of the clinic: its key is in the demo keyring)"
      else
        stop_demo_keyring
        DBUS_SESSION_BUS_ADDRESS=$desktop_bus
      fi
    fi
  else
    start_demo_keyring
    if app_store_made && ! holds_app_key; then
      echo "The app's local copy of the clinic in $app_folder was made with another keyring than the demo's, a desktop's, which a start without that desktop's session cannot reach. Start the app on that desktop; nothing was changed." >&2
      exit 1
    fi
    say_demo_keyring
  fi
fi

# Its output reaches this console as it comes: the demo sign-ins, and later
# the SMS codes of a sign-up or a password reset and the messages it would
# have sent to patients; those stay on the console, and only the values for
# the app are kept in a file, for the app alone.
start_backend() {
  : >"$work/backend.out"
  "$backend" --port "$1" --data "$data" 2>"$work/backend.err" \
    > >(tee >(grep --line-buffered -E '^(SUPABASE_|QIV_UPDATE_)' >"$work/backend.out") |
      grep --line-buffered -v -E '^(SUPABASE_|QIV_UPDATE_)') &
  backend_pid=$!
}
# The backend prints its two values once it listens; wait at most 20 s.
# Fails when the backend ended first.
await_backend() {
  url="" key=""
  for _ in $(seq 200); do
    url=$(sed -n 's/^SUPABASE_URL_IR=//p' "$work/backend.out")
    key=$(sed -n 's/^SUPABASE_ANON_KEY_IR=//p' "$work/backend.out")
    [ -n "$url" ] && [ -n "$key" ] && return 0
    kill -0 "$backend_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  echo "The local backend did not report its address within 20 s." >&2
  exit 1
}
# The port of the backend's first start is kept in its data folder and taken
# at every start after, so that an environment file copied once (app.env,
# below) keeps reaching it. QIV_LOCAL_BACKEND_PORT chooses another.
port_file="$data/port"
port="${QIV_LOCAL_BACKEND_PORT:-}"
kept_port=""
if [ -z "$port" ] && [ -s "$port_file" ]; then
  kept_port=$(tr -dc 0-9 <"$port_file")
  port=$kept_port
fi
start_backend "${port:-0}"
if ! await_backend; then
  if [ -n "$kept_port" ]; then
    # Another program holds the kept port now: this start takes a port of
    # its own, and the kept one is tried again at the next start.
    echo "Note: the local backend's port $kept_port is taken; this start uses another, which environment files copied earlier do not name." >&2
    start_backend 0
    await_backend || { echo "The local backend did not start:" >&2; cat "$work/backend.err" >&2; exit 1; }
  else
    echo "The local backend did not start:" >&2
    cat "$work/backend.err" >&2
    exit 1
  fi
fi
if [ ! -s "$port_file" ] && [ -z "${QIV_LOCAL_BACKEND_PORT:-}" ]; then
  (umask 077 && echo "${url##*:}" >"$port_file")
fi

echo "Local backend at $url"

printf 'SUPABASE_URL_IR=%s\nSUPABASE_ANON_KEY_IR=%s\n' "$url" "$key" >"$work/local.env"
# The demo's update manifest, on the backend, and the key it is signed with.
grep -E '^QIV_UPDATE_(MANIFEST_URL|DEMO_PUBLIC_KEY)=' "$work/backend.out" >>"$work/local.env" || true
# The interview rulebook and the wrap-up's care lines the app ships have not
# been reviewed by a dentist (README.md, "The interview rulebook"); the demo
# clinic runs its interviews and gives its care lines on them as they are. A hosted backend's clinic waits for its dentist's approval.
echo 'QIV_UNREVIEWED_RULEBOOK=use' >>"$work/local.env"
# The same file for another app on this machine (README.md, "A second app on
# the same computer"), readable by this user only.
(umask 077 && cp "$work/local.env" "$data/app.env")
export QIV_ENV_FILE="$work/local.env"

# Not exec: the trap must stop the backend once the app is closed. In the
# background, so that a signal to this command (Ctrl+C, kill) is taken at
# once, and its trap stops the app first.
say_offscreen $$
"$app" "$@" &
app_pid=$!
status=0
wait "$app_pid" || status=$?
app_pid=""
exit "$status"

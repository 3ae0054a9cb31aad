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
# QIV_RUN_SKIP_BUILD=1 with QIV_BUILD_DIR runs programs built elsewhere (tests).
build="${QIV_BUILD_DIR:-build/ci}"
if [ "${QIV_RUN_SKIP_BUILD:-0}" != 1 ]; then
  bash scripts/setup.sh
  cmake --preset ci >/dev/null
  cmake --build --preset ci --target qiv_desk qiv_local_backend_program
fi

# Without a display (a server, a container) the app still starts, drawn offscreen.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi

# The app keeps its database key in the desktop's secret store; on Linux that
# is the Secret Service, reached over the session bus.
if [ "$(uname -s)" = Linux ] && [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  echo "Note: no desktop session bus, so no keyring: the app will stop at its secure-storage screen." >&2
fi

app="$build/src/qiv_desk"
backend="$build/local_backend/qiv_local_backend"

if [ -n "${QIV_ENV_FILE:-}" ]; then
  [ -r "$QIV_ENV_FILE" ] || { echo "QIV_ENV_FILE names no readable file: $QIV_ENV_FILE" >&2; exit 1; }
  echo "Hosted backend from $QIV_ENV_FILE"
  exec "$app" "$@"
fi
if [ -f "$root/.env" ]; then
  export QIV_ENV_FILE="$root/.env"
  echo "Hosted backend from $QIV_ENV_FILE"
  exec "$app" "$@"
fi

data="${QIV_LOCAL_BACKEND_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/qiv_desk/local_backend}"
mkdir -p "$data"
work=$(mktemp -d)
chmod 700 "$work"
backend_pid=""
stop_backend() {
  if [ -n "$backend_pid" ] && kill -0 "$backend_pid" 2>/dev/null; then
    kill -TERM "$backend_pid" 2>/dev/null || true
    wait "$backend_pid" 2>/dev/null || true
  fi
  backend_pid=""
  rm -rf "$work"
}
trap stop_backend EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

"$backend" --port "${QIV_LOCAL_BACKEND_PORT:-0}" --data "$data" >"$work/backend.out" 2>"$work/backend.err" &
backend_pid=$!

# The backend prints its two values once it listens; wait at most 20 s.
url="" key=""
for _ in $(seq 200); do
  url=$(sed -n 's/^SUPABASE_URL_IR=//p' "$work/backend.out")
  key=$(sed -n 's/^SUPABASE_ANON_KEY_IR=//p' "$work/backend.out")
  [ -n "$url" ] && [ -n "$key" ] && break
  if ! kill -0 "$backend_pid" 2>/dev/null; then
    echo "The local backend did not start:" >&2
    cat "$work/backend.err" >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$url" ] || [ -z "$key" ]; then
  echo "The local backend did not report its address within 20 s." >&2
  exit 1
fi

grep -v '^SUPABASE_' "$work/backend.out" || true
echo "Local backend at $url"
printf 'SUPABASE_URL_IR=%s\nSUPABASE_ANON_KEY_IR=%s\n' "$url" "$key" >"$work/local.env"
export QIV_ENV_FILE="$work/local.env"

# Not exec: the trap must stop the backend once the app is closed.
status=0
"$app" "$@" || status=$?
exit "$status"

#!/usr/bin/env bash
# Sets up, builds and starts the desktop app.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake --preset ci >/dev/null
cmake --build --preset ci --target qiv_desk
# Without a display (a server, a container) the app still starts, drawn offscreen.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
exec build/ci/src/qiv_desk "$@"

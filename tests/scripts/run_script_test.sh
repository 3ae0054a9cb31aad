#!/usr/bin/env bash
# The run command on a clean data folder: the local backend seeds the demo
# clinic once, a second start reuses its data, the app is started with the
# backend's two values, and the backend is stopped when the app ends.
# Usage: run_script_test.sh <project root> <build folder>
set -euo pipefail
root=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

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
APP
chmod +x "$work/build/src/qiv_desk"

fail() { echo "FAIL: $*" >&2; echo "---- output ----" >&2; cat "$work/out" >&2; exit 1; }
run() {
  env -u QIV_ENV_FILE QIV_RUN_SKIP_BUILD=1 QIV_BUILD_DIR="$work/build" QIV_LOCAL_BACKEND_DATA="$work/data" \
    XDG_DATA_HOME="$work/xdg" bash "$root/scripts/run.sh" >"$work/out" 2>&1 || fail "run.sh ended with $?"
}
# The project root must hold no .env for this test; a copy without one.
mkdir -p "$work/project/scripts"
cp "$root/scripts/run.sh" "$work/project/scripts/run.sh"
root="$work/project"

run
grep -q '^Seeded the demo clinic' "$work/out" || fail "first start did not seed"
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

run
grep -q '^Demo clinic in ' "$work/out" || fail "second start seeded again"
[ "$(grep 'password:' "$work/out")" = "$first_users" ] || fail "second start shows other sign-ins"
grep -q '^APP SAW STATUS 200$' "$work/out" || fail "the app did not reach the backend on the second start"

# A hosted backend in .env: no local backend is started.
printf 'SUPABASE_URL_IR=https://example.invalid\nSUPABASE_ANON_KEY_IR=k\n' >"$root/.env"
env -u QIV_ENV_FILE QIV_RUN_SKIP_BUILD=1 QIV_BUILD_DIR="$work/build" QIV_LOCAL_BACKEND_DATA="$work/data2" \
  bash "$root/scripts/run.sh" >"$work/out" 2>&1 || true
grep -q "^APP ENV FILE: $root/.env$" "$work/out" || fail "the project's .env was not handed to the app"
[ ! -e "$work/data2" ] || fail "a local backend was started although .env names a hosted one"
echo "run.sh: ok"

#!/usr/bin/env bash
# Runs the seeded desks (tests/data/sync/seeded_desks_test.cpp) over seed
# after seed until the time is up: two or three desks over the local backend,
# each its own member, their clocks minutes apart, held or offline at random,
# beside a desk of the release before and over one desk's failing network,
# each seed a sequence of the screens' repository calls. Prints the calls the
# desks draw from, then every seed that failed with its steps, and exits
# non-zero if any did.
#
#   scripts/seeded_desks.sh [--minutes 60] [--steps 24] [--from 1000] [--batch 40]
#
# Builds the data tests in build/ci (QIV_BUILD_DIR names another build folder).
# Batches run in Asia/Tehran and America/New_York by turns.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
minutes=60
steps=24
from=1000
batch=40
while [ $# -gt 0 ]; do
  case "$1" in
    --minutes) minutes=$2; shift 2 ;;
    --steps) steps=$2; shift 2 ;;
    --from) from=$2; shift 2 ;;
    --batch) batch=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
build=${QIV_BUILD_DIR:-build/ci}
if [ ! -f "$build/build.ninja" ]; then cmake --preset ci -B "$build" >/dev/null; fi
cmake --build "$build" --target data_tests
program=$build/tests/data_tests
export QT_QPA_PLATFORM=offscreen

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failed=()
ran=0
zones=(Asia/Tehran America/New_York)
turn=0
ends=$(($(date +%s) + minutes * 60))
seed=$from
while [ "$(date +%s)" -lt "$ends" ]; do
  last=$((seed + batch - 1))
  zone=${zones[$((turn % 2))]}
  log=$out/$seed.log
  # A failing seed fails the program; its output says which. Each step is
  # printed as it runs (QIV_RUNNER_LIVE), so that a seed that hangs or
  # crashes is named with the steps it took, and the batch goes on after it.
  TZ=$zone QIV_RUNNER_LIVE=1 QIV_RUNNER_SEEDS=$seed:$last QIV_RUNNER_STEPS=$steps \
    timeout --kill-after=10 $((batch * 5 + 60)) \
    "$program" --gtest_filter='Seeds/SeededDesksTest.*' >"$log" 2>&1 || true
  if [ "$turn" -eq 0 ]; then sed -n '/draw their steps from/,/^\[/p' "$log" | sed '$d'; fi
  if ! grep -q '^\[  PASSED  \]' "$log"; then
    stuck=$(grep -o '^seed [0-9]* starts' "$log" | tail -n 1 | awk '{print $2}')
    if [ -n "$stuck" ]; then
      echo
      echo "=== Seed${stuck} (${zone}, ${steps} steps) hung or crashed after these steps ===" >&2
      grep "^seed ${stuck} step " "$log" >&2 || true
      tail -n 20 "$log" >&2
      failed+=("Seed${stuck}")
      last=$stuck
    else
      echo "seeds $seed to $last ($zone): the program ended without a result" >&2
      tail -n 40 "$log" >&2
      failed+=("$seed-$last")
    fi
  fi
  while read -r name; do
    failed+=("$name")
    echo
    echo "=== ${name} (${zone}, ${steps} steps) ==="
    # The seed's own report: its steps and what was found.
    awk -v seed="${name#Seed}" '
      $0 ~ "^seed " seed " \\(" { on = 1 }
      on && /^\[  FAILED  \]/ { exit }
      on { print }' "$log"
  done < <(grep -o '^\[  FAILED  \] Seeds/SeededDesksTest[^ ]*/Seed[0-9]*' "$log" | sed 's|.*/||' | sort -u)
  ran=$((ran + $(grep -c '^\[ RUN      \]' "$log" || true)))
  seed=$((last + 1))
  turn=$((turn + 1))
done

# Each road's crossings over the whole run (steps on a row another desk had
# changed and this one had not pulled): a road two desks never met on is a
# road the run did not test, and fails it.
echo
echo "The roads' crossings over the run:"
uncrossed=$(cat "$out"/*.log | awk '
  /^  crossings [0-9]+ of [0-9]+ steps: / {
    road = $0; sub(/^  crossings [0-9]+ of [0-9]+ steps: /, "", road)
    crossings[road] += $2; steps[road] += $4; order[road] = order[road] ? order[road] : ++n; names[order[road]] = road
  }
  END {
    for (i = 1; i <= n; ++i) {
      r = names[i]
      printf "  %6d of %7d steps: %s\n", crossings[r], steps[r], r > "/dev/stderr"
      if (crossings[r] == 0) print r
    }
  }' 2>&1 >/dev/null | tee /dev/stderr | awk '/^  *0 of/ { sub(/^  *0 of *[0-9]+ steps: /, ""); print }')
if [ -n "$uncrossed" ]; then
  echo "no two desks met on these roads:" >&2
  echo "$uncrossed" >&2
  failed+=("uncrossed roads")
fi
echo
echo "$ran seeds run (from $from, $steps steps each) in $minutes min; ${#failed[@]} failed${failed:+: ${failed[*]}}"
[ ${#failed[@]} -eq 0 ]

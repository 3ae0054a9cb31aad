#!/usr/bin/env bash
# Builds the release build (what a clinic runs) and runs every benchmark on
# the cores its goals are written for, then prints one summary table: figure
# (median, with min-max), baseline, ratio, goal and verdict. Exits non-zero
# when a goal fails. Arguments go to every benchmark program (e.g.
# --goal=palette to run the goal checks whose name has "palette").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
export QT_QPA_PLATFORM=offscreen

# The cores each program's goals name. The chart's paint picks its own: it
# compares one core with all of them in one run.
declare -A cores=(
  [chart_paint_bench]=all
  [chart_bench]=0
  [app_logger_bench]=0
)
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
export QIV_BENCH_SUMMARY="$summary"
status=0
for b in build/release/bench/*_bench; do
  name=$(basename "$b")
  pin=${cores[$name]:-0,1}
  echo "== $name (cores: $pin)"
  if [ "$pin" = all ]; then "$b" "$@" || status=1
  else taskset -c "$pin" "$b" "$@" || status=1
  fi
done

echo
echo "Summary (release build; figures are medians with min-max)"
{
  printf 'benchmark\tfigure\tbaseline\tratio\tgoal\tverdict\n'
  cat "$summary"
} | column -t -s $'\t'
exit "$status"

#!/usr/bin/env bash
# Builds the release build (what a clinic runs) and runs every benchmark on
# the cores its goals are written for, then prints one summary table: figure
# (median, with min-max), baseline, ratio, goal and verdict. Exits non-zero
# when a goal fails. Arguments go to every benchmark program (e.g.
# --goal=palette to run the goal checks whose name has "palette").
#
# The build keeps off cores 0 and 1, where the benchmarks are timed, and runs
# QIV_BUILD_JOBS compile jobs at most (4 unless set), started only while the
# load stays under QIV_BUILD_LOAD (one and a half times the core count
# unless set).
#
# QIV_BENCH_LOCK, when set, names a lock file taken (flock) around each
# program's run and released between programs, so that others sharing the
# timing cores can time theirs in between (e.g. /tmp/qiv_cores01.lock).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake --preset release >/dev/null
cores=$(nproc)
jobs=${QIV_BUILD_JOBS:-4}
load=${QIV_BUILD_LOAD:-$((cores * 3 / 2))}
build_on=()
if ((cores > 2)); then build_on=(taskset -c "2-$((cores - 1))"); fi
"${build_on[@]}" cmake --build --preset release --target qiv_benchmarks -- -j "$jobs" -l "$load"
export QT_QPA_PLATFORM=offscreen

# The cores each program's goals name. The chart's paint picks its own: it
# compares one core with all of them in one run.
declare -A pins=(
  [chart_paint_bench]=all
  [chart_bench]=0
  [app_logger_bench]=0
  [image_render_bench]=0
  [dicom_bench]=0
  [dicom_receiver_bench]=0,1
  [twain_worker_bench]=0
  [dental_scene_bench]=0
  [chart_3d_bench]=0
  [chart_3d_view_bench]=0
  [radiology_thumbnails_bench]=0,1
  [exit_code_bench]=0
)
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
export QIV_BENCH_SUMMARY="$summary"
lock=${QIV_BENCH_LOCK:-}
locked=()
if [ -n "$lock" ]; then locked=(flock "$lock"); fi
status=0
started=$SECONDS
# The programs the build defines, not whatever else lies in the folder.
mapfile -t programs < build/release/bench/bench_programs.txt
for b in "${programs[@]}"; do
  name=$(basename "$b")
  pin=${pins[$name]:-0,1}
  echo "== $name (cores: $pin)"
  before=$(wc -l <"$summary")
  code=0
  from=$SECONDS
  if [ "$pin" = all ]; then "${locked[@]}" "$b" "$@" || code=$?
  else "${locked[@]}" taskset -c "$pin" "$b" "$@" || code=$?
  fi
  echo "== $name: $((SECONDS - from)) s, exit $code"
  if ((code != 0)); then
    status=1
    # A program that stopped before its verdicts still gets a row.
    if ! tail -n +"$((before + 1))" "$summary" | grep -q $'\tFAIL$'; then
      printf '%s\t-\t-\t-\t-\tFAIL (exit %d)\n' "$name" "$code" >>"$summary"
    fi
  fi
done

echo
# The figures depend on what else the machine runs: its load stands beside them.
echo "Load: $(uptime)"
echo "Summary (release build; figures are medians with min-max; ${#programs[@]} programs in $((SECONDS - started)) s)"
{
  printf 'benchmark\tfigure\tbaseline\tratio\tgoal\tverdict\n'
  cat "$summary"
} | column -t -s $'\t'
exit "$status"

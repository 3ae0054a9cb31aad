#!/usr/bin/env bash
# Writes tests/test_times.txt from the times CTest recorded in a build folder
# (default build/ci), after a whole run of the suite on two cores:
#   scripts/update_test_times.sh [build folder]
# CTest starts the longest tests first by the times it recorded in its build
# folder. A fresh folder (a clean clone, CI) has none, and CTest would start
# the tests in the order they are defined, the longest (the route walks, the
# fuzzer) late, leaving cores idle at the end. Configuring a folder without a
# record copies this file in its place. Only tests of two seconds or more are
# kept: the order of the short ones does not matter. Run it again when a long
# test is added or renamed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/ci}
record=$build/Testing/Temporary/CTestCostData.txt
[ -f "$record" ] || { echo "no test times recorded in $build" >&2; exit 1; }
# A line per test: name, runs, mean seconds; a line "---" starts the list of
# the last run's failures, which a fresh folder does not inherit.
awk '$0 == "---" { exit } NF == 3 && $3 >= 2 { printf "%s 1 %.1f\n", $1, $3 }' "$record" |
  sort -k3,3gr -k1,1 >"$root/tests/test_times.txt"
echo "$(wc -l <"$root/tests/test_times.txt") tests of two seconds or more in tests/test_times.txt"

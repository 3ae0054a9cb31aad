#!/usr/bin/env bash
# Builds and runs the benchmarks (kept out of the test run).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake --preset ci >/dev/null
cmake --build --preset ci
export QT_QPA_PLATFORM=offscreen
for b in build/ci/bench/*_bench; do "$b" "$@"; done

#!/usr/bin/env bash
# Builds everything (tests and benchmarks included) with the batching off, so
# that each source compiles as a unit of its own: a file that only compiles in
# its batch, because a neighbour includes what it uses or defines a name it
# leans on, fails here. Too slow for the test command (every file pays its own
# headers); run it after adding or splitting files.
#   scripts/build_unbatched.sh [ninja options]   (default: -j4)
# The build goes on past a failure (-k 0) so that one run lists them all; the
# tree is build/nounity, beside the ci preset's, with the same settings.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=build/nounity
cmake --preset ci -B "$build" -DCMAKE_UNITY_BUILD=OFF >/dev/null
options=("$@")
[ ${#options[@]} != 0 ] || options=(-j4)
cmake --build "$build" -- -k 0 "${options[@]}" all qiv_benchmarks

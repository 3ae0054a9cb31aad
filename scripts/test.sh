#!/usr/bin/env bash
# Sets up, builds and runs every test. With --sanitize, the whole suite is
# built and run under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
preset=ci
if [ "${1:-}" = "--sanitize" ]; then
  preset=sanitize
  shift
  # Leaks fail a test program too: an object without an owner, or a flow
  # whose frame is never resumed. Libraries' own one-time allocations are
  # listed in the suppressions.
  export ASAN_OPTIONS=detect_odr_violation=2:detect_leaks=1:strict_init_order=1
  export LSAN_OPTIONS=suppressions=$root/scripts/leak_suppressions.txt:print_suppressions=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  # Reports name files and lines when a symbolizer is at hand.
  if sym=$(command -v llvm-symbolizer); then export ASAN_SYMBOLIZER_PATH=$sym; fi
fi
bash scripts/setup.sh
# A file the formatter would change fails the run before anything is built.
bash scripts/format.sh --check --all
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
# The scanner worker for 32-bit Windows builds as a check (under a minute);
# its tests run under wine where scripts/setup.sh --wine installed it.
cmake --preset mingw-worker >/dev/null
cmake --build --preset mingw-worker
export QT_QPA_PLATFORM=offscreen
ctest --preset "$preset" "$@"
# The benchmarks are no part of the test build's default target (the suite
# never runs them; scripts/bench.sh times them on the release build): built
# here so that a change that breaks one fails CI.
if [ "$preset" = ci ]; then
  cmake --build --preset ci --target qiv_benchmarks
fi
if command -v wine >/dev/null; then
  ctest --test-dir build/mingw-worker -L wine --output-on-failure
fi

#!/usr/bin/env bash
# Lays out C++ sources as .clang-format says, with clang-format 16, the version
# the code is laid out by (older ones break some lines differently);
# scripts/setup.sh installs it.
#   scripts/format.sh [--check] [file...]   (default: the C++ files changed from main)
# --check changes nothing and fails when a file is not laid out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
format=$(command -v clang-format-16) || {
  echo "clang-format-16 is missing: run scripts/setup.sh" >&2
  exit 2
}
mode=(-i)
if [ "${1:-}" = "--check" ]; then
  mode=(--dry-run --Werror)
  shift
fi
files=("$@")
if [ ${#files[@]} = 0 ]; then
  mapfile -t files < <(git diff --name-only --diff-filter=d "$(git merge-base HEAD main)" -- '*.cpp' '*.h')
fi
[ ${#files[@]} = 0 ] || "$format" "${mode[@]}" "${files[@]}"

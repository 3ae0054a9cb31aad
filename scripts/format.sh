#!/usr/bin/env bash
# Lays out C++ sources as .clang-format says, with clang-format 16, the version
# the code is laid out by (older ones break some lines differently);
# scripts/setup.sh installs it.
#   scripts/format.sh [--check] [--all | file...]   (default: the C++ files changed from main)
# --check changes nothing and fails when a file is not laid out; --all takes
# every C++ file of the project (what CI checks).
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
if [ "${1:-}" = "--all" ]; then
  # A checkout without git's history (an exported tree) is walked instead.
  mapfile -t files < <(find src tests bench local_backend twain_worker cmake -name '*.cpp' -o -name '*.h' | sort)
elif [ ${#files[@]} = 0 ]; then
  mapfile -t files < <(git diff --name-only --diff-filter=d "$(git merge-base HEAD main)" -- '*.cpp' '*.h')
fi
[ ${#files[@]} = 0 ] || "$format" "${mode[@]}" "${files[@]}"

#!/usr/bin/env bash
# Runs one compile through ccache.
#   compile_launcher.sh <source root> <build root> <ccache> <compiler> <arguments...>
#
# A precompiled header holds the absolute paths of the folder it was built in,
# so its bytes differ from one checkout to another, and ccache, which hashes
# the bytes of the precompiled header an object uses, would find none of that
# object's results in another checkout. Beside each precompiled header this
# writes "<header>.pch.sum": a digest of what made the header (its compile
# command and the content of every file it read, with the source and build
# folders written as placeholders), which ccache hashes instead of the header
# (pch_external_checksum). Same inputs, same digest, in any folder; any change
# to a file the header read or to its command changes it.
set -euo pipefail
source_root=$1 build_root=$2
shift 2

case " $* " in
*" -emit-pch "*) ;;
*) exec "$@" ;;
esac

out="" depfile=""
args=("$@")
for ((i = 0; i + 1 < ${#args[@]}; i++)); do
  case ${args[i]} in
  -o) out=${args[i + 1]} ;;
  -MF) depfile=${args[i + 1]} ;;
  esac
done

# A digest left from an earlier header must never stand for a new one.
[ -n "$out" ] && rm -f "$out.sum"
"$@"
# Without the list of files the header read there is no digest, and ccache
# hashes the header itself: correct, only not shared across folders.
[ -n "$out" ] && [ -n "$depfile" ] && [ -f "$depfile" ] || exit 0

placeholders() { sed -e "s|$build_root|<build>|g" -e "s|$source_root|<source>|g"; }
# The depfile: "<output>: <input> <input> \" lines; a path holding a space
# (escaped) is not handled, and that header goes without a digest.
inputs=$(sed -e ':a' -e '/\\$/{N;s/\\\n/ /;ba}' "$depfile" | sed -e 's/^[^:]*: *//')
case $inputs in *'\ '*) exit 0 ;; esac
{
  # The command without ccache itself, whose path says nothing of the output.
  printf '%s\n' "${args[@]:1}" | placeholders
  # shellcheck disable=SC2086 # one path per word
  (cd "$build_root" && sha256sum -- $inputs) | placeholders
} | sha256sum >"$out.sum.tmp"
mv "$out.sum.tmp" "$out.sum"

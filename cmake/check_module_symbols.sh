#!/bin/sh
# check_module_symbols.sh MODULE PROGRAM
# A module loaded by a program takes some symbols from the program itself, which the linker
# cannot check when the module is linked. This fails the build (and removes MODULE, so that the
# next build links it again) when MODULE needs a symbol that neither PROGRAM exports nor any
# library of either defines: the module would fail to load at run time.
set -eu
module=$1
program=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

nm -D --undefined-only "$module" | awk '$1 == "U" { print $2 }' | sed 's/@.*//' | sort -u >"$tmp/wanted"
{
  nm -D --defined-only "$program"
  ldd "$module" "$program" | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// && $1 !~ /:$/ { print $1 }' | sort -u |
    while read -r lib; do nm -D --defined-only "$lib"; done
} | awk 'NF >= 3 { print $3 }' | sed 's/@.*//' | sort -u >"$tmp/given"
comm -23 "$tmp/wanted" "$tmp/given" >"$tmp/missing"
if [ -s "$tmp/missing" ]; then
  rm -f "$module"
  echo "$module needs symbols that $program does not export:" >&2
  head -n 40 "$tmp/missing" | c++filt >&2
  exit 1
fi

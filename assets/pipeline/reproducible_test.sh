#!/usr/bin/env bash
# Two builds of the same sources make byte-identical assets: runs the generator into two fresh
# folders and compares every product.
#   reproducible_test.sh <python3> <assets source folder>
set -uo pipefail
python=$1 src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for build in one two; do
  "$python" "$src/pipeline/generate.py" --src "$src" --out "$tmp/$build" --jobs 4 \
    >"$tmp/$build.log" 2>&1 || { cat "$tmp/$build.log"; echo "generator failed"; exit 1; }
done
count=$(find "$tmp/one" -type f | wc -l)
[ "$count" -gt 100 ] || { echo "only $count products were made"; exit 1; }
if ! diff -r "$tmp/one" "$tmp/two"; then
  echo "two builds of the same assets differ"
  exit 1
fi
echo "reproducible: $count products identical in two builds"

#!/bin/sh
# Each benchmark given --scratch DIR works in a folder of its own inside DIR and removes
# only that: what DIR held before stays, and nothing of the run is left in it.
# Usage: scratch_test.sh BENCH_FOLDER
set -u
bin=$1
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
echo kept > "$dir/the user's file"
mkdir "$dir/folder" && echo kept > "$dir/folder/inside"
fail=0
run() {
  name=$1; shift
  "$bin/$name" "$@" --scratch "$dir" > "$dir.out" 2>&1
  status=$?
  if [ "$status" -eq 2 ] || ! grep -q . "$dir.out"; then
    echo "$name did not run (status $status):"; cat "$dir.out"; fail=1
  fi
  left=$(cd "$dir" && find . -mindepth 1 | sort | tr '\n' ' ')
  if [ "$left" != "./folder ./folder/inside ./the user's file " ]; then
    echo "$name left the scratch folder's parent as: $left"; fail=1
  fi
  rm -f "$dir.out"
}
run wfvbench --repeat 1 --samples 1000
run streambench --samples 1000 --repeat 1 --no-large --no-bombs --no-records
run wavediffbench --samples 1000 --repeat 1
run wcfgbench --repeat 1 --signals 1000
[ "$fail" -eq 0 ] && echo "every benchmark kept to its own scratch folder"
exit "$fail"

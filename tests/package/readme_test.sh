#!/usr/bin/env bash
# The README's commands for quivermesh-sim run as written: every sh block of
# its section on running without a display is run, in that order, in an
# empty folder that holds only a copy of examples/, with quivermesh-sim (by
# name or by its path in a build folder) the one just built.
#   readme_test.sh SOURCE_DIR QUIVERMESH_SIM
set -euo pipefail
src=$1
sim=$2

fail() {
  echo "readme: FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/qm-readme-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/run"
ln -s "$sim" "$work/bin/quivermesh-sim"
cp -r "$src/examples" "$work/run/examples"

# The section's sh blocks, one after another; build/NAME/quivermesh-sim
# becomes the name alone.
section=$(awk '/^## / { on = /^## Running a structure without a display/ }
               on' "$src/README.md")
[ -n "$section" ] || fail "README.md has no section on running without a display"
script=$(awk '/^```sh$/ { on = 1; next } /^```$/ { on = 0 } on' <<<"$section" |
  sed 's#build/[a-z]*/quivermesh-sim#quivermesh-sim#g')
[ "$(grep -c 'quivermesh-sim' <<<"$script")" -gt 0 ] || fail "the section has no sh block that runs quivermesh-sim"

n=$(grep -c 'quivermesh-sim' <<<"$script")
status=0
(cd "$work/run" && PATH="$work/bin:$PATH" bash -euo pipefail -c "$script") >"$work/out" 2>&1 ||
  status=$?
if [ "$status" -ne 0 ]; then
  cat "$work/out" >&2
  fail "the README's commands ended with status $status"
fi
echo "readme: OK ($n lines with quivermesh-sim)"

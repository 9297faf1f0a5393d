#!/usr/bin/env bash
# The scene table in one build: the committed scenes are what their seeded
# generator writes; one thread with the plain spring kernel gives the
# committed hashes (expected.txt), and so do every other spring kernel the
# processor has and 1, 2, 3 and 8 threads; and each is the hash that
# quivermesh-sim --hash prints for the same file and steps.
#   scene_table_test.sh SOURCE_DIR QUIVERMESH-SCENE-TABLE QUIVERMESH-SIM
set -euo pipefail
src=$1
runner=$2
sim=$3
scenes=$src/tests/scenes
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "scene table: FAIL: $*" >&2
  exit 1
}

# The generator is plain Python 3: any interpreter will do.
python=$(command -v python3 || echo /usr/bin/python3)
"$python" "$scenes/make_scenes.py" "$scratch"
for f in "$scratch"/*; do
  cmp -s "$f" "$scenes/$(basename "$f")" ||
    fail "tests/scenes/$(basename "$f") is not what make_scenes.py writes; run it and commit the result"
done
[ "$(ls "$scenes"/*.qmf | wc -l)" -eq "$(ls "$scratch"/*.qmf | wc -l)" ] ||
  fail "tests/scenes holds a scene that make_scenes.py does not write"

"$runner" --threads 1 --kernel scalar "$scenes/table.txt" > "$scratch/reference"
[ "$(wc -l < "$scratch/reference")" -eq "$(wc -l < "$scenes/table.txt")" ] ||
  fail "the runner did not hash every scene"
diff "$scenes/expected.txt" "$scratch/reference" > "$scratch/diff" ||
  fail "one thread with the plain kernel differs from expected.txt:"$'\n'"$(cat "$scratch/diff")"$'\n'"(a change that means to change the physics' bits writes it anew, once scripts/test-targets shows every target agreeing: quivermesh-scene-table --kernel scalar tests/scenes/table.txt > tests/scenes/expected.txt)"
runs=("--kernel sse2" "--kernel avx2" "--kernel best --threads 2" "--kernel best --threads 3"
      "--kernel best --threads 8" "--kernel scalar --threads 8")
for args in "${runs[@]}"; do
  # shellcheck disable=SC2086
  if ! "$runner" $args "$scenes/table.txt" > "$scratch/run" 2> "$scratch/err"; then
    if grep -q "cannot run the" "$scratch/err"; then
      echo "scene table: $args skipped: $(cat "$scratch/err")"
      continue
    fi
    fail "$args: $(cat "$scratch/err")"
  fi
  diff "$scratch/reference" "$scratch/run" > "$scratch/diff" ||
    fail "$args differs from one thread with the plain kernel:"$'\n'"$(cat "$scratch/diff")"
  echo "scene table: $args: the same $(wc -l < "$scratch/run") hashes"
done

while read -r name steps; do
  got=$("$sim" --steps "$steps" --hash "$scenes/$name.qmf")
  want=$(awk -v n="$name" '$1 == n { print $2 }' "$scratch/reference")
  [ "$got" = "$want" ] || fail "$name: quivermesh-sim --hash says $got, the table $want"
done < "$scenes/table.txt"
echo "scene table: quivermesh-sim --hash agrees on every scene"

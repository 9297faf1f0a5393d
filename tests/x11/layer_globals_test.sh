#!/bin/sh
# An X layer keeps its state in its named records, one instance each, never
# in loose globals: fails when an object of the layer (the object files
# given) holds a writable object in .data or .bss, their named sections or
# the thread-local ones, other than the records named, or when a record
# named is not there exactly once.
#   layer_globals_test.sh LAYER RECORD... -- OBJECT...
# A RECORD is the name of a record's instance, demangled as objdump -C
# prints it ("xres", "(anonymous namespace)::strip").
set -eu
layer=$1
shift
records=
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  records="$records$1
"
  shift
done
[ $# -gt 0 ] && shift
if [ -z "$records" ]; then
  echo "layer_globals_test: no record of $layer named" >&2
  exit 1
fi
if [ $# -eq 0 ]; then
  echo "layer_globals_test: no object of $layer given" >&2
  exit 1
fi
for obj in "$@"; do
  if [ ! -e "$obj" ]; then
    echo "layer_globals_test: $obj is missing" >&2
    exit 1
  fi
done
# One line per writable object: the object file's name, a tab, the name.
found=$(objdump -t -C "$@" | awk '
  /file format/ { member = $1; sub(/:$/, "", member); sub(/^.*\//, "", member); next }
  $0 ~ /[ \t]O[ \t]+\.t?(data|bss)([. \t]|$)/ && $0 !~ /\.data\.rel\.ro/ && $0 !~ /DW\.ref\./ {
    # the name is everything after the size field
    sub(/^.*[ \t]O[ \t]+[^ \t]+[ \t]+[0-9a-f]+[ \t]+/, "")
    sub(/^\.hidden[ \t]+/, "")
    print member "\t" $0
  }')
status=0
while IFS= read -r record; do
  [ -n "$record" ] || continue
  n=$(printf '%s\n' "$found" | awk -F '\t' -v r="$record" '$2 == r' | wc -l)
  if [ "$n" -ne 1 ]; then
    echo "layer_globals_test: $layer: the record $record is there $n times (once expected)" >&2
    status=1
  fi
done <<LIST
$records
LIST
count=0
while IFS='	' read -r member name; do
  [ -n "$member" ] || continue
  count=$((count + 1))
  if ! printf '%s' "$records" | grep -Fxq -- "$name"; then
    echo "layer_globals_test: $layer: $member holds a global outside its records: $name" >&2
    status=1
  fi
done <<LIST
$found
LIST
if [ $status -eq 0 ]; then
  echo "layer_globals_test: $layer: $count writable objects, each a record:" \
    $(printf '%s' "$records" | tr '\n' ' ')
fi
exit $status

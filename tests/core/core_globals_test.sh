#!/bin/sh
# The core keeps a model's state in the world it is given, never in a
# global: fails when an object of the core library (the archive given) has
# a writable object in .data or .bss (or their named sections) other than
# the process-wide state HACKING.md lists with its reason.
#   core_globals_test.sh LIBRARY.a
set -eu
lib=$1
if [ ! -e "$lib" ]; then
  echo "core_globals_test: $lib is missing" >&2
  exit 1
fi
# member: the state it may hold (a regular expression over the demangled
# name of each object).
allowed='
file_replace.cpp.o:saved|saved_lock
file_write.cpp.o:temp_names|temp_in_use|create_temp.*counter
phys.cpp.o:threads_wanted|items_per_thread
phys_pool.cpp.o:pool_storage|pool|pool_made
phys_springs.cpp.o:in_use
recovery.cpp.o:opened|lock_fd|holder|folder|write_path|folder_ready|forbidden|schedule|autosave_failing|started|start_changes|adopted|kept|kept_in_place|kept_time
*:c_locale_scope::c_locale_scope\(\)::c_locale|guard variable for c_locale_scope::c_locale_scope\(\)::c_locale
'
found=$(objdump -t -C "$lib" | awk '
  /^In archive/ { next }
  /file format/ { member = $1; sub(/:$/, "", member); next }
  $0 ~ /[ \t]O[ \t]+\.(data|bss)([. \t]|$)/ && $0 !~ /\.data\.rel\.ro/ && $0 !~ /DW\.ref\./ {
    # the name is everything after the size field
    sub(/^.*[ \t]O[ \t]+[^ \t]+[ \t]+[0-9a-f]+[ \t]+/, "")
    sub(/^\.hidden[ \t]+/, "")
    print member "\t" $0
  }')
status=0
count=0
printf '%s\n' "$found" | {
  while IFS='	' read -r member name; do
    [ -n "$member" ] || continue
    count=$((count + 1))
    ok=
    for rule in $(printf '%s\n' "$allowed" | tr ' ' '\001'); do
      rule=$(printf '%s' "$rule" | tr '\001' ' ')
      m=${rule%%:*}
      pattern=${rule#*:}
      if [ "$m" = "*" ] || [ "$m" = "$member" ]; then
        if printf '%s\n' "$name" | grep -Eq "(^|::|\(anonymous namespace\)::)($pattern)$"; then
          ok=1
          break
        fi
      fi
    done
    if [ -z "$ok" ]; then
      echo "core_globals_test: $member holds a global: $name" >&2
      status=1
    fi
  done
  [ $count -gt 0 ] || { echo "core_globals_test: no object read from $lib" >&2; exit 1; }
  [ $status -eq 0 ] && echo "core_globals_test: $count process-wide objects, each listed"
  exit $status
}

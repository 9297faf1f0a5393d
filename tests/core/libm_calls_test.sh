#!/bin/sh
# The core computes its elementary functions itself (src/core/detmath.cpp),
# so that a run gives the same bits whatever the C library and the CPU.
# Fails if a library or object given here still leaves one of the C
# library's exp, log, pow, sin, cos, sincos (or a float, long double or
# _finite form, or exp2 and log2 that a compiler may turn pow into)
# undefined.  sqrt, floor, trunc and the like are exact and allowed.
#   libm_calls_test.sh FILE...
set -eu
# An argument may name several files separated by ';' (the objects of an
# object library, as CMake passes them).
set -f
IFS=';'
set -- $*
IFS=' 	
'
set +f
status=0
for f in "$@"; do
  if [ ! -e "$f" ]; then
    echo "libm_calls_test: $f is missing" >&2
    exit 1
  fi
  found=$(nm -u "$f" | awk '{ print $NF }' | sed 's/@.*//' |
          grep -E '^(__)?(pow|exp|exp2|expm1|log|log2|log10|log1p|sin|cos|sincos|tan)[fl]?(_finite)?$' |
          sort -u || true)
  if [ -n "$found" ]; then
    echo "libm_calls_test: $f calls the C library's" $found >&2
    status=1
  fi
done
[ $status -eq 0 ] && echo "libm_calls_test: no elementary function of the C library in $*"
exit $status

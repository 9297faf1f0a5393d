#!/bin/sh
# Every rule of the panel and the keys is written once, in the core
# (core/panel_rules.h, core/actions.h, core/file_actions.h); a front end
# only turns its events into those calls and shows what they return.  Fails,
# naming the file and the line, when a file given here applies a rule
# itself: clamps a value (clamp_value, clamp_to_sliders) or reaches a
# slider's value or range (slider_var, slider_min, slider_max), records or
# steps the undo history (any history_ call), writes the parameters (an
# assignment to a field of .params or to the whole record, a non-const
# reference to a sim_state) or chooses the force (an assignment to
# chosen_force).  Reading is allowed; comments are not looked at.
#   rules_once_test.sh FILE...
set -eu
if [ $# -eq 0 ]; then
  echo "rules_once_test: no file given" >&2
  exit 1
fi
status=0
for f in "$@"; do
  if [ ! -r "$f" ]; then
    echo "rules_once_test: $f is missing" >&2
    status=1
    continue
  fi
  awk -v file="$f" '
    function report(what) {
      printf "rules_once_test: %s:%d: %s: %s\n", file, FNR, what, line > "/dev/stderr"
      found = 1
    }
    {
      line = $0
      code = $0
      # A block comment that began on an earlier line.
      if (in_block) {
        if (index(code, "*/") == 0) next
        code = substr(code, index(code, "*/") + 2)
        in_block = 0
      }
      while ((s = index(code, "/*")) > 0) {
        rest = substr(code, s + 2)
        e = index(rest, "*/")
        if (e == 0) { code = substr(code, 1, s - 1); in_block = 1; break }
        code = substr(code, 1, s - 1) " " substr(rest, e + 2)
      }
      sub(/\/\/.*/, "", code)
      if (code ~ /(^|[^A-Za-z0-9_])(clamp_value|clamp_to_sliders)[ \t]*\(/)
        report("clamps a value itself")
      if (code ~ /(^|[^A-Za-z0-9_])(slider_var|slider_min|slider_max)[ \t]*\(/)
        report("reaches a slider'"'"'s value or range itself")
      if (code ~ /(^|[^A-Za-z0-9_])history_[A-Za-z0-9_]*[ \t]*\(/)
        report("calls the undo history")
      if (code ~ /(\.|->)params\.[A-Za-z_][A-Za-z0-9_]*[ \t]*(\[[^]]*\][ \t]*)*([-+*\/%&|^]|<<|>>)?=[^=]/ ||
          code ~ /(\.|->)params\.[A-Za-z_][A-Za-z0-9_]*[ \t]*(\[[^]]*\][ \t]*)*(\+\+|--)/ ||
          code ~ /(\+\+|--)[ \t]*[A-Za-z_][A-Za-z0-9_().>-]*(\.|->)params\./ ||
          code ~ /(\.|->)params[ \t]*=[^=]/)
        report("writes the parameters")
      if (code ~ /(^|[^A-Za-z0-9_])sim_state[ \t]*&/ && code !~ /const[ \t]+sim_state[ \t]*&/)
        report("holds the parameters to write them")
      if (code ~ /(\.|->)chosen_force[ \t]*=[^=]/)
        report("chooses the force")
    }
    END { exit found ? 1 : 0 }
  ' "$f" || status=1
done
[ $status -eq 0 ] && echo "rules_once_test: no rule of the panel or the keys in $*"
exit $status

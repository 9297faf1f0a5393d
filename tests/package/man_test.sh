#!/usr/bin/env bash
# The manual pages as the build configures them from their templates
# (man/NAME.1.in to BUILD/man/NAME.1): every @NAME@ is replaced, the header
# carries the version, every option of the synopsis has an entry of its own
# under OPTIONS, and man -l renders them without a warning.  A source page
# with a placeholder must be named as a template.
#   man_test.sh SOURCE_DIR MAN_DIR VERSION
set -euo pipefail
src=$1
dir=$2
version=$3

fail() {
  echo "man: FAIL: $*" >&2
  exit 1
}

for f in "$src"/man/*; do
  case $f in
    *.in) ;;
    *) if grep -q "@[A-Z_]*@" "$f"; then fail "$(basename "$f") holds a placeholder but is not named .in"; fi ;;
  esac
done

# The option words (-name, --name) on the roff lines read from standard input.
option_words() {
  { sed 's/\\-/-/g' | grep -oE '(^|[^A-Za-z0-9])--?[a-z][-a-z]*' || true; } | sed 's/^[^-]//' | sort -u
}

n=0
for tmpl in "$src"/man/*.1.in; do
  page=$(basename "$tmpl" .in)
  out=$dir/$page
  [ -s "$out" ] || fail "$page was not configured into $dir"
  left=$(grep -n '@[A-Z_]*@' "$out" || true)
  [ -z "$left" ] || fail "$page keeps placeholders: $left"
  grep -q "^\.TH .*\"Quivermesh $version\"" "$out" || fail "$page: the header does not name version $version"
  # An entry is a paragraph opened by .TP whose tag line names the option.
  synopsis=$(sed -n '/^\.SH SYNOPSIS/,/^\.SH /p' "$out" | option_words)
  tags=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$out" | awk 'tp { print } { tp = ($0 == ".TP") }' | option_words)
  [ -n "$synopsis" ] || fail "$page: no options found in its SYNOPSIS"
  missing=$(comm -23 <(printf '%s\n' "$synopsis") <(printf '%s\n' "$tags") | tr '\n' ' ')
  [ -z "$missing" ] || fail "$page: no .TP entry under OPTIONS for $missing"
  if command -v man >/dev/null 2>&1; then
    MANWIDTH=80 LC_ALL=C man -l "$out" >/dev/null 2>"$dir/$page.err" || fail "man -l $page"
    [ ! -s "$dir/$page.err" ] || { cat "$dir/$page.err" >&2; fail "man -l $page warned"; }
  fi
  n=$((n + 1))
done
[ "$n" -gt 0 ] || fail "no manual templates in $src/man"
echo "man: OK ($n pages)"

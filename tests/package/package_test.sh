#!/usr/bin/env bash
# Builds the Debian package the way a packager would (prefix /usr, installed
# data directory), checks its control fields and contents, unpacks it with
# dpkg -x into a scratch folder and runs both programs from there; the X
# program under Xvfb.
#   package_test.sh SOURCE_DIR WORK_DIR
# Exit status 77 (skipped) when dpkg-deb is absent.
set -euo pipefail
# A check reads text already in hand (grep ... <<<"$text"), never the end of
# a pipe: with pipefail, a grep -q that stops at its first match makes a
# writer that is still writing die of SIGPIPE, and the check fail.

src=$1
work=$2

if ! command -v dpkg-deb >/dev/null 2>&1; then
  echo "package: dpkg-deb is not installed; skipped"
  exit 77
fi

fail() {
  echo "package: FAIL: $*" >&2
  exit 1
}

rm -rf "$work"
mkdir -p "$work"
build=$work/build
root=$work/root
scratch=$work/scratch
mkdir -p "$root" "$scratch"

echo "package: building in $build"
# A plain build of its own: the package must not carry sanitizers.
env -u CFLAGS -u CXXFLAGS -u LDFLAGS \
  cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_INSTALL_PREFIX=/usr -DQM_INSTALLED_DATA_DIR=ON \
    -DQM_BUILD_TESTS=OFF -DQM_BUILD_BENCH=OFF -DQM_SANITIZE=OFF >"$work/configure.log" 2>&1 \
  || { cat "$work/configure.log" >&2; fail "configure"; }
cmake --build "$build" -j "$(nproc)" >"$work/build.log" 2>&1 \
  || { tail -50 "$work/build.log" >&2; fail "build"; }
(cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; fail "cpack"; }

debs=("$build"/quivermesh_*.deb)
[ -f "${debs[0]}" ] || fail "no package file in $build"
[ ${#debs[@]} -eq 1 ] || fail "more than one package file: ${debs[*]}"
deb=${debs[0]}
echo "package: $(basename "$deb")"

# --- control fields --------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quivermesh ] || fail "Package field is '$(field Package)'"
[ -n "$(field Version)" ] || fail "no Version"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture '$(field Architecture)'"
depends=$(field Depends)
for dep in libc6 libx11-6; do
  grep -qE "(^|,) *$dep\\b" <<<"$depends" \
    || fail "Depends '$depends' lacks $dep"
done
grep -q '^\./usr/local' <<<"$(dpkg-deb -c "$deb" | awk '{print $6}')" && fail "package installs under /usr/local"

# --- contents ---------------------------------------------------------------
dpkg -x "$deb" "$root"
need=(
  usr/bin/quivermesh
  usr/bin/quivermesh-sim
  usr/share/man/man1/quivermesh.1.gz
  usr/share/man/man1/quivermesh-sim.1.gz
  usr/share/applications/quivermesh.desktop
  usr/share/icons/hicolor/32x32/apps/quivermesh.png
  usr/share/pixmaps/quivermesh.xpm
  usr/share/doc/quivermesh/copyright
)
for f in "${need[@]}"; do
  [ -s "$root/$f" ] || fail "missing $f"
done
for f in usr/bin/quivermesh usr/bin/quivermesh-sim; do
  [ -x "$root/$f" ] || fail "$f is not executable"
  libs=$(ldd "$root/$f")
  grep -q 'not found' <<<"$libs" && fail "$f needs a library that is missing: $(grep 'not found' <<<"$libs")"
done

examples=("$root"/usr/share/quivermesh/examples/*.qmf)
[ -f "${examples[0]}" ] || fail "no examples in usr/share/quivermesh/examples"
echo "package: ${#examples[@]} examples"

# The icon is a 32 x 32 PNG.
head -c 24 "$root/usr/share/icons/hicolor/32x32/apps/quivermesh.png" | od -An -tx1 | tr -d ' \n' \
  | grep -q '^89504e470d0a1a0a0000000d4948445200000020' || fail "the icon is not a 32 x 32 PNG"

# The copyright file is in the machine-readable format and carries the
# licence of LICENSE word for word.
copyright=$root/usr/share/doc/quivermesh/copyright
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  || fail "copyright: no Format line first"
grep -qx 'Files: \*' "$copyright" || fail "copyright: no Files: * paragraph"
grep -qx 'Copyright: [0-9]* The Quivermesh developers' "$copyright" || fail "copyright: no Copyright line"
grep -qx 'License: Expat' "$copyright" || fail "copyright: no License: Expat"
grep -q 'SPDX-License-Identifier: MIT' "$copyright" || fail "copyright: no SPDX identifier"
# The licence text: LICENSE from its permission sentence on, against the
# copyright file's standalone licence paragraph with its one-space indent
# and "." for blank lines.
want=$(sed -n '/^Permission is hereby granted/,$p' "$src/LICENSE")
got=$(awk '/^License: Expat$/ {n++} n == 2 && /^ / {print}' "$copyright" | sed 's/^ //; s/^\.$//')
[ -n "$got" ] && [ "$got" = "$want" ] || fail "copyright: the licence text differs from LICENSE"

# The desktop entry starts the program by name with the icon by name.
desktop=$root/usr/share/applications/quivermesh.desktop
grep -qx '\[Desktop Entry\]' "$desktop" || fail "desktop entry header"
grep -qx 'Type=Application' "$desktop" || fail "desktop entry Type"
grep -qx 'Exec=quivermesh' "$desktop" || fail "desktop entry Exec"
grep -qx 'Icon=quivermesh' "$desktop" || fail "desktop entry Icon"

# The manual pages render without a warning and name every option.
if command -v man >/dev/null 2>&1; then
  for page in quivermesh quivermesh-sim; do
    out=$(MANWIDTH=80 LC_ALL=C man -l "$root/usr/share/man/man1/$page.1.gz" 2>"$work/man-$page.err") \
      || fail "man -l $page"
    [ ! -s "$work/man-$page.err" ] || { cat "$work/man-$page.err" >&2; fail "man -l $page warned"; }
    grep -q '@[A-Z_]*@' <<<"$out" && fail "$page.1 keeps a template placeholder"
    case $page in
      quivermesh) opts="-display -d -geometry -rv -bg -fg -hl -st -nbb -recover -speed QUIVERMESHDIR HOME" ;;
      quivermesh-sim) opts="--steps --width --height --out --trace --energy --every --png --frames --gif --speed --scale --reverse --smooth --help --version" ;;
    esac
    for o in $opts; do
      grep -q -- "$o" <<<"$out" || fail "$page.1 does not mention $o"
    done
  done
fi

# The built-in data directory is the installed examples folder.
grep -a -q -F "/usr/share/quivermesh/examples/" "$root/usr/bin/quivermesh" \
  || fail "the program does not start the file-name line in /usr/share/quivermesh/examples/"

# --- the headless simulator from the unpacked tree ---------------------------
sim=$root/usr/bin/quivermesh-sim
grep -q '^quivermesh-sim' <<<"$("$sim" --version)" || fail "quivermesh-sim --version"
(cd "$scratch" && "$sim" --steps 200 --out result "${examples[0]}") >"$work/sim.out" 2>"$work/sim.err" \
  || { cat "$work/sim.err" >&2; fail "quivermesh-sim on $(basename "${examples[0]}")"; }
[ ! -s "$work/sim.err" ] || { cat "$work/sim.err" >&2; fail "quivermesh-sim printed messages"; }
head -c 4 "$scratch/result.qmf" | grep -q '^#1.0' || fail "quivermesh-sim wrote no data file"

# --- the X program from the unpacked tree, under Xvfb ------------------------
# A server of its own, so that no other test's window can be taken for ours.
# shellcheck source=/dev/null
source "$src/scripts/xvfb.sh"
prog_pid=
cleanup() {
  if [ -n "$prog_pid" ]; then kill "$prog_pid" 2>/dev/null || true; wait "$prog_pid" 2>/dev/null || true; fi
  stop_xvfb
}
trap cleanup EXIT
start_xvfb
(cd "$scratch" && exec env -u QUIVERMESHDIR HOME="$scratch" "$root/usr/bin/quivermesh" \
   -geometry 843x565+0+0) >"$work/prog.out" 2>"$work/prog.err" &
prog_pid=$!
found=
for _ in $(seq 1 100); do
  if ! kill -0 "$prog_pid" 2>/dev/null; then
    wait "$prog_pid" && rc=0 || rc=$?
    prog_pid=
    cat "$work/prog.err" >&2
    fail "the unpacked program ended at start-up with status $rc"
  fi
  if grep -q '"Quivermesh"' <<<"$(xwininfo -root -tree 2>/dev/null || true)"; then
    found=1
    break
  fi
  sleep 0.1
done
[ -n "$found" ] || fail "no window named Quivermesh appeared"
geom=$(xwininfo -name Quivermesh | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
[ "$geom" = 843x565 ] || fail "window is $geom, not 843x565"
sleep 1
kill -0 "$prog_pid" 2>/dev/null || fail "the unpacked program died after mapping its window"
[ ! -s "$work/prog.err" ] || { cat "$work/prog.err" >&2; fail "the program printed messages"; }
echo "package: the unpacked program runs (window $geom)"
echo "package: OK"

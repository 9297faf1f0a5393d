#!/usr/bin/env bash
# scripts/bench fails loudly: run against a stand-in benchmark program
# (QM_BENCH_DIR, nothing built), each failure is named on a line
# "bench: FAILED: ..." and the script exits 1; a run that has every figure
# it was to have prints its rows and exits 0.
#   bench_test.sh SOURCE_DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The stand-in: lists FAKE_LIST, writes a median for each of FAKE_RESULTS
# into --benchmark_out, exits FAKE_STATUS.
cat >"$work/quivermesh-bench" <<'FAKE'
#!/usr/bin/env bash
out=
for a in "$@"; do
  case $a in
    --benchmark_list_tests=true) for n in $FAKE_LIST; do echo "$n"; done; exit 0 ;;
    --benchmark_out=*) out=${a#--benchmark_out=} ;;
  esac
done
: >"$out"
if [ -z "$FAKE_RESULTS" ]; then
  echo "Failed to match any benchmarks against regex" >&2
fi
for n in $FAKE_RESULTS; do
  printf '%s_median %s us %s us 5\n' "$n" 10.0 10.0 >>"$out"
done
exit "${FAKE_STATUS:-0}"
FAKE
chmod +x "$work/quivermesh-bench"

pair="BM_animate_obj_fixed/32 BM_animate_obj_fixed_baseline/32"
# name | listed | results | status | arguments | exit | a line the output must hold
cases=(
  "program fails|$pair|$pair|3|--benchmark_filter=fixed|1|bench: FAILED: quivermesh-bench (status 3)"
  "nothing matches|||0|--benchmark_filter=zzz|1|bench: FAILED: no benchmark ran: none matches the arguments (--benchmark_filter=zzz)"
  "a row is missing|$pair|BM_animate_obj_fixed/32|0|--benchmark_filter=fixed|1|bench: FAILED: the row \"step / plain step, 32x32\" is missing: BM_animate_obj_fixed_baseline/32 gave no figure"
  "a whole run misses rows|$pair|$pair|0||1|bench: FAILED: the row \"evaluation / plain loop, 32x32\" is missing: BM_accumulate_accel/32 gave no figure"
  "every figure there|$pair|$pair|0|--benchmark_filter=fixed|0|step / plain step, 32x32"
)
fails=0
for c in "${cases[@]}"; do
  IFS='|' read -r name list results status args want_exit want_line <<<"$c"
  got_exit=0
  # shellcheck disable=SC2086
  output=$(QM_BENCH_DIR="$work" FAKE_LIST="$list" FAKE_RESULTS="$results" FAKE_STATUS="$status" \
    "$src/scripts/bench" $args 2>&1) || got_exit=$?
  problem=
  [ "$got_exit" -eq "$want_exit" ] || problem="exit status $got_exit, not $want_exit"
  grep -qF -- "$want_line" <<<"$output" || problem="${problem:+$problem; }no line \"$want_line\""
  if [ "$want_exit" -eq 0 ] && grep -q 'bench: FAILED' <<<"$output"; then
    problem="${problem:+$problem; }a failure was reported"
  fi
  if [ -n "$problem" ]; then
    echo "bench: FAIL: $name: $problem; it printed:" >&2
    printf '%s\n' "$output" | sed 's/^/    /' >&2
    fails=$((fails + 1))
  fi
done
# The X benchmark's rows are due when it is there: a stand-in for it too
# (under the Xvfb the script starts), whose redraw rate gives no figure.
mkdir "$work/x"
cp "$work/quivermesh-bench" "$work/x/quivermesh-bench"
cp "$work/quivermesh-bench" "$work/x/quivermesh-xbench"
redraws="BM_running_redraws/316/8/iterations:40/real_time"
got_exit=0
output=$(QM_BENCH_DIR="$work/x" FAKE_LIST="$pair $redraws" FAKE_RESULTS="$pair" \
  "$src/scripts/bench" --benchmark_filter=fixed 2>&1) || got_exit=$?
want_line='bench: FAILED: the row "redraws per second, 316x316, 8 threads" is missing: BM_running_redraws/316/8/iterations:40 gave no figure'
if [ "$got_exit" -ne 1 ] || ! grep -qF -- "$want_line" <<<"$output"; then
  echo "bench: FAIL: the redraw rate is missing: exit status $got_exit; it printed:" >&2
  printf '%s\n' "$output" | sed 's/^/    /' >&2
  fails=$((fails + 1))
fi

echo "bench: $(( ${#cases[@]} + 1 - fails )) passed, $fails failed"
[ "$fails" -eq 0 ]

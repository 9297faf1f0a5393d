#!/usr/bin/env bash
# Builds quivermesh-xbench and runs it on a private Xvfb server whose screen
# holds the whole benchmark grid: bench/x11/xbench.sh [BUILD_DIR] [benchmark args...]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/bench}
shift || true
scripts/build "$build" -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_TESTS=OFF
for n in $(seq 190 290); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then break; fi
done
Xvfb ":$n" -screen 0 2400x2200x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; wait $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  [ -e "/tmp/.X11-unix/X$n" ] && break
  sleep 0.1
done
DISPLAY=":$n" "$build/quivermesh-xbench" "$@"

#!/usr/bin/env bash
# Builds quivermesh-xbench and runs it on a private Xvfb server whose screen
# holds the whole benchmark grid: bench/x11/xbench.sh [BUILD_DIR] [benchmark args...]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/bench}
shift || true
scripts/build "$build" -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_TESTS=OFF
source scripts/xvfb.sh
start_xvfb 2400x2200x24
trap stop_xvfb EXIT
"$build/quivermesh-xbench" "$@"

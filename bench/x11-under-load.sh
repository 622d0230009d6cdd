#!/usr/bin/env bash
# Runs the X11 tests of the project (a real X server with a window manager and pointer input)
# three times in a row while stress-ng keeps 16 CPU workers busy, as on a loaded build machine:
# they must wait for the state they check, never for a time. Prints one line per run; exits
# non-zero when a run failed. Usage: bench/x11-under-load.sh [BUILD_DIR] (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if ! command -v stress-ng >/dev/null; then
  echo "stress-ng missing (bash scripts/install-deps.sh --test installs it)"
  exit 1
fi
stress-ng --cpu 16 --timeout 2h --quiet &
load=$!
trap 'kill "$load" 2>/dev/null || true; wait "$load" 2>/dev/null || true' EXIT
status=0
for run in 1 2 3; do
  start=$(date +%s)
  if (cd "$build" && ctest --output-on-failure -R 'X11|xdotool' >"x11-under-load-$run.log" 2>&1); then
    echo "run $run: passed in $(( $(date +%s) - start )) s"
  else
    echo "run $run: FAILED (see $build/x11-under-load-$run.log)"
    status=1
  fi
done
exit "$status"

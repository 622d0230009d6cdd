#!/usr/bin/env bash
# Installs what is missing (with the test tools), builds and runs every test.
# Extra arguments go to ctest (e.g. -L pdf/core, -R Lexer); without them, and with clang present,
# the fuzz harnesses are built into build-fuzz and run briefly as well.
# Tests that read the public corpus (../shared/corpus beside the clone, or FV_CORPUS_DIR) are
# skipped without it and counted at the end; under CI=true its absence fails the run.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh --test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON ${FV_CMAKE_ARGS:-} >/dev/null
# Tests and the programs they start keep their desktop settings and data in the build folder,
# never in the user's own ~/.config and ~/.local/share.
export XDG_CONFIG_HOME="$PWD/build/test-home/config" XDG_DATA_HOME="$PWD/build/test-home/data"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
cmake --build build -j"$(nproc)"
# With clang (and no ctest filter given): the libFuzzer harnesses, in a build of their own that
# instruments them and the libraries they drive, under AddressSanitizer and UBSan, each run
# briefly from its kept inputs, so a memory fault or undefined behaviour ends the run.
fuzz=0
if [[ $# -eq 0 ]] && command -v clang++ >/dev/null; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DFV_FUZZ=ON \
    -DFV_SANITIZE=address,undefined >/dev/null
  cmake --build build-fuzz -j"$(nproc)" --target fv_fuzzers
  fuzz=1
fi
status=0
# The fuzz runs take one core each and are bounded by the slowest harness: they run beside the
# tests rather than before them.
if (( fuzz )); then
  (cd build-fuzz && UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions="$PWD/../platform/testing/lsan.supp" ctest --output-on-failure -j4 -L fuzz-run \
    >Testing-fuzz-run.log 2>&1) &
  fuzz_pid=$!
fi
corpus=${FV_CORPUS_DIR:-$(sed -n 's/^FV_CORPUS_DIR:PATH=//p' build/CMakeCache.txt)}
ctest_status=0
(cd build && ctest --output-on-failure -j"$(nproc)" "$@") || ctest_status=$?
status=$ctest_status
if (( fuzz )); then
  fuzz_status=0
  wait "$fuzz_pid" || fuzz_status=$?
  cat build-fuzz/Testing-fuzz-run.log
  (( fuzz_status == 0 )) || status=$fuzz_status
fi
cd build
# CTest starts every test alone; the window and panel programs also run whole, in order and
# shuffled with three seeds, so a test that depends on what another left behind fails here.
# The eight runs are independent processes (as under ctest -j) and run side by side.
if [[ $# -eq 0 ]]; then
  runs=()
  for program in app/window/fv_app_window_tests app/panels/fv_app_panels_tests; do
    for order in "" --gtest_random_seed=1 --gtest_random_seed=2 --gtest_random_seed=3; do
      log=Testing/Temporary/whole-$(basename "$program")${order:+-seed${order##*=}}.log
      args=()
      [[ -n $order ]] && args=(--gtest_shuffle "$order")
      timeout 1800 "$program" "${args[@]}" >"$log" 2>&1 &
      runs+=("$!|$program|${order:-in order}|$log")
    done
  done
  for run in "${runs[@]}"; do
    IFS='|' read -r pid program order log <<<"$run"
    if wait "$pid"; then
      echo "$program whole $order: passed"
    else
      echo "$program whole $order: FAILED (see build/$log)"
      grep '^\[  FAILED  \]' "$log" | sort -u || true
      # What failed, also inside a client run whose output a failure message carries.
      grep -A6 -E ': Failure$' "$log" | head -80 || true
      status=1
    fi
  done
fi
skipped=$(grep -c '^needs \.\./shared/corpus' Testing/Temporary/LastTest.log || true)
if [[ ! -d $corpus ]]; then
  echo "$skipped tests need ../shared/corpus: skipped (not found: $corpus)"
  if [[ ${CI:-} == true ]]; then
    echo "CI=true: the corpus is required" >&2
    status=1
  fi
fi
# The failure messages again, last, where a reader of only the end of the log still sees them.
if (( ctest_status != 0 )) && [[ -f Testing/Temporary/LastTest.log ]]; then
  echo "--- what the failing tests said:"
  grep -A16 -E ': Failure$' Testing/Temporary/LastTest.log | head -200 || true
fi
exit "$status"

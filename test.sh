#!/usr/bin/env bash
# Installs what is missing (with the test tools), builds and runs every test.
# Extra arguments go to ctest (e.g. -L pdf/core, -R Lexer); without them, and with clang present,
# the fuzz harnesses are built into build-fuzz and run briefly as well.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh --test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON ${FV_CMAKE_ARGS:-} >/dev/null
cmake --build build -j"$(nproc)"
# With clang (and no ctest filter given): the libFuzzer harnesses, in a build of their own that
# instruments only them and the libraries they drive, each run briefly from its kept inputs.
fuzz=0
if [[ $# -eq 0 ]] && command -v clang++ >/dev/null; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DFV_FUZZ=ON >/dev/null
  cmake --build build-fuzz -j"$(nproc)" --target fv_fuzzers
  fuzz=1
fi
status=0
(cd build && ctest --output-on-failure -j"$(nproc)" "$@") || status=$?
if (( fuzz )); then
  (cd build-fuzz && ctest --output-on-failure -j"$(nproc)" -L fuzz-run) || status=$?
fi
exit "$status"

#!/usr/bin/env bash
# Installs what is missing (with the test tools), builds and runs every test.
# Extra arguments go to ctest (e.g. -L pdf/core, -R Lexer).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh --test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON ${FV_CMAKE_ARGS:-} >/dev/null
cmake --build build -j"$(nproc)"
cd build
ctest --output-on-failure -j"$(nproc)" "$@"

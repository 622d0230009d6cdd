#!/usr/bin/env bash
# Installs what is missing, builds Folvane (Release) into build/ and runs it with the arguments,
# in the caller's folder (so relative file names mean the caller's files).
set -euo pipefail
repo="$(cd "$(dirname "$0")" && pwd)"
(
  cd "$repo"
  bash scripts/install-deps.sh
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build build -j"$(nproc)"
)
exec "$repo/build/folvane" "$@"

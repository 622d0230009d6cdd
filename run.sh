#!/usr/bin/env bash
# Installs what is missing, builds Folvane (Release) into build/ and runs it with the arguments.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build -j"$(nproc)"
if [[ -x build/folvane ]]; then
  exec build/folvane "$@"
fi
echo "Folvane: alle Bibliotheken gebaut; ein ausführbares Programm gibt es noch nicht."

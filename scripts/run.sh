#!/usr/bin/env bash
# Installs what is missing, builds Telarix and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELARIX_BUILD_TESTS=OFF
exec "$root/build/src/app/telarix" "$@"

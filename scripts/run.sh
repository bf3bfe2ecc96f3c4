#!/usr/bin/env bash
# Installs what is missing, builds Telarix and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELARIX_BUILD_TESTS=OFF
program="$root/build/src/app/telarix"
if [ -x "$program" ]; then
    exec "$program" "$@"
fi
echo "Telarix was built (libraries in $root/build), but the program has no entry point yet:"
echo "the application start-up is not written, so there is nothing to start."

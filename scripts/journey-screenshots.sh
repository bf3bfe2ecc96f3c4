#!/usr/bin/env bash
# Saves pictures of the windows and dialogs that a user meets on the end-to-end journeys into
# docs/: the main window at first start, signed in with its planned sessions, in a session with a
# second user and chatting; every page of Preferences; the call information, the log window, the
# invitation wizard and the incoming-call dialog; the My Recordings dock and the File Manager; the
# whiteboard.
#   scripts/journey-screenshots.sh [program] [folder]
# Defaults: build/src/app/telarix and docs/. Each journey runs on X servers of its own against the
# local fixtures (tests/e2e/journeys.py); scripts/screenshot.sh takes the main window alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build/src/app/telarix}
folder=${2:-$root/docs}
[[ -x $program ]] || { echo "no program at $program" >&2; exit 1; }
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
python3 "$root/tests/e2e/journeys.py" --program "$program" --screenshots "$folder" \
    --journey first_start --journey guest_join --journey support_and_invitations --journey voice \
    --journey recordings_and_files --journey whiteboard
ls -1 "$folder"/*.png

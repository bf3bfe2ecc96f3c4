#!/usr/bin/env bash
# Refreshes the translations of the program's texts, translations/lang_*.ts, from the sources in
# src/ with Qt's lupdate: a text new in the sources comes in unfinished, to be translated in every
# file (with Qt Linguist, or in the XML), and a text no longer in the sources goes. The build turns
# the files into the .qm files the program loads (lrelease); the test translations_current
# (scripts/check-translations.py) fails while a text of the sources has no translation.
# A new language: an empty translations/lang_<code>.ts made by running this script with
# "-ts translations/lang_<code>.ts" added.
# usage: update-translations.sh [further lupdate arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
lupdate=${LUPDATE:-/usr/lib/qt6/bin/lupdate}
cd "$root"
# Without source locations, so that the files change only when the texts do.
"$lupdate" -silent -locations none -no-obsolete -recursive src -ts translations/lang_*.ts "$@"

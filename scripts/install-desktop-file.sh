#!/usr/bin/env bash
# Registers data/telarix.desktop as the user's handler of telarix: links.
# usage: install-desktop-file.sh [PROGRAM]
#   PROGRAM: the telarix executable to run (default: build/src/app/telarix of this tree).
# The entry goes to $XDG_DATA_HOME/applications (default ~/.local/share/applications) with Exec
# naming PROGRAM by its absolute path; xdg-mime makes it the default for the scheme in
# $XDG_CONFIG_HOME/mimeapps.list.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$root/build/src/app/telarix}")
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
mkdir -p "$data_home/applications"
target="$data_home/applications/telarix.desktop"
# A plain path goes into the Exec key as it is (simple launchers such as xdg-open's generic one
# split the key at blanks and do not unquote); any other path is quoted, with ", `, $ and \
# escaped as the desktop entry format asks.
if [[ "$program" =~ ^[A-Za-z0-9/._+-]+$ ]]; then
    exec_path=$program
else
    exec_path="\"$(printf '%s' "$program" | sed -e 's/\\/\\\\\\\\/g' -e 's/["`$]/\\\\&/g' -e 's/%/%%/g')\""
fi
while IFS= read -r line; do
    if [[ "$line" == "Exec=telarix %u" ]]; then
        printf 'Exec=%s %%u\n' "$exec_path"
    else
        printf '%s\n' "$line"
    fi
done < "$root/data/telarix.desktop" > "$target.tmp"
mv "$target.tmp" "$target"
desktop-file-validate "$target"
xdg-mime default telarix.desktop x-scheme-handler/telarix
if command -v update-desktop-database > /dev/null; then
    update-desktop-database "$data_home/applications" || true
fi
echo "registered $target for telarix: links"

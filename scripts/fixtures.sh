#!/usr/bin/env bash
# Starts the local stand-ins that the end-to-end journeys use, so that a person can try the
# program on one machine without an account on a real service: the fake web service (sign-in and
# session lookup) and the data server of the session 123456789. Runs until Ctrl+C.
#   scripts/fixtures.sh [user name] [password]
# Defaults: demo@example.org and demo-pass. Everything listens on 127.0.0.1 only.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
user=${1:-demo@example.org}
password=${2:-demo-pass}
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 0' INT TERM

# The data server: both participants of a session are told about each other.
mkfifo "$work/data.out"
python3 "$root/tests/fixtures/data_server.py" --announce >"$work/data.out" 2>"$work/data.err" &
pids+=($!)
exec 3<"$work/data.out"
read -r word data_port <&3
[[ $word == PORT ]] || { echo "the data server did not start" >&2; cat "$work/data.err" >&2; exit 1; }
# Keep reading its output so it never blocks on a full pipe.
cat <&3 >/dev/null &
pids+=($!)

# The web service's replies: the account (with the password it confirms) and the session.
mkdir -p "$work/replies"
python3 - "$root/tests/fixtures/api/validateLogin.xml" "$user" "$password" >"$work/replies/validateLogin.xml" <<'PY'
import sys
from xml.sax.saxutils import escape
text = open(sys.argv[1], encoding="utf-8").read()
text = text.replace("<username>ada@example.org</username>", "<username>%s</username>" % escape(sys.argv[2]))
text = text.replace("<password>s3cret pass</password>", "<password>%s</password>" % escape(sys.argv[3]))
sys.stdout.write(text)
PY
cat >"$work/replies/getSessionGuidFromPin.xml" <<XML
<zorbeth><pin>123456789</pin><voippin>4242</voippin><title>Try-out session</title>
<ipdns>127.0.0.1</ipdns><ip>127.0.0.1</ip><port>$data_port</port><l>1</l><pr>1</pr><pu>1</pu>
<guid>{0f8fad5b-d9cb-469f-a165-70867728950e}</guid><clientGuid>{7c9e6679-7425-40de-944b-e07fc1f90ae7}</clientGuid>
<alias>Guest</alias></zorbeth>
XML
mkfifo "$work/service.out"
python3 "$root/tests/fixtures/fakeservice.py" --replies "$work/replies" --log-dir "$work/log" --lifetime 86400 \
    >"$work/service.out" 2>"$work/service.err" &
pids+=($!)
exec 4<"$work/service.out"
read -r word service_port <&4
[[ $word == PORT ]] || { echo "the fake web service did not start" >&2; cat "$work/service.err" >&2; exit 1; }

cat <<TEXT
The fake web service listens on http://127.0.0.1:$service_port (the data server on port $data_port).

In the program: Tools, Preferences, Account Setup: press Advanced Settings and type the server
    http://127.0.0.1:$service_port
with the user name $user and the password $password, then OK: the program signs in.
Then dial the access code 123456789 (type it into the number field and press Enter) to join the
session; a second user (another HOME and XDG_RUNTIME_DIR) may join the same code. The requests
the service received are listed in $work/log/queries.log.
Ctrl+C ends the stand-ins.
TEXT
wait "${pids[0]}"

#!/usr/bin/env bash
# Starts the local stand-ins that the end-to-end journeys use, so that a person can try the
# program on one machine without an account on a real service: the fake web service (sign-in and
# session lookup), the data server of the session 123456789 and, where port 443 may be opened
# (as root), the test server that answers the program's connectivity test. Runs until Ctrl+C.
#   scripts/fixtures.sh [user name] [password]
# Defaults: demo@example.org and demo-pass. Everything listens on loopback addresses only.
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

# The test server. The program tests its connection at every start and after every change of
# the service's address: it sends four bytes to port 443 of the test server that the web service
# names and waits for them to come back. The port is always 443, which only root may open; the
# address is a loopback address of its own, so that it answers only a program the fake web
# service has told of it.
test_server=127.0.4.43
test_problem=
mkfifo "$work/test.out"
python3 "$root/tests/fixtures/connectivity_server.py" --address "$test_server" --port 443 --lifetime 86400 \
    >"$work/test.out" 2>"$work/test.err" &
pids+=($!)
exec 5<"$work/test.out"
if read -r word _ <&5 && [[ $word == PORT ]]; then
    cat <&5 >/dev/null &
    pids+=($!)
else
    test_problem=$(cat "$work/test.err")
fi

# The web service's replies: the account (with the password it confirms), the test server and
# the session.
mkdir -p "$work/replies"
cat >"$work/replies/getNearestServer.xml" <<XML
<zorbeth><ipdns>$test_server</ipdns><ip>$test_server</ip><port>443</port></zorbeth>
XML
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
# Every request the service receives is kept here; it answers none without it.
mkdir -p "$work/log"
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
Then dial the access code 123456789 to join the session: the phone icon at the top of the main
window's column opens the phone dock; type the code into its number field and press Enter. A second
user (another HOME and XDG_RUNTIME_DIR) may join the same code. The requests
the service received are listed in $work/log/queries.log.

The program's first start, before Preferences names this service, tests its connection to the
service's built-in addresses, which lead nowhere, and says "Failed Initial Connectivity Test to
Server tcp://test.telarix.example:443."; press OK.
TEXT
if [[ -z $test_problem ]]; then
    echo "Once the program knows this service, the test server on $test_server:443 answers that test."
else
    cat <<TEXT
The test server did not start: $test_problem
Ports below 1024 take root. Without the test server the program says "Failed Initial Connectivity
Test to Server tcp://$test_server:443." after OK and at each start; press OK: signing in and
joining work all the same. Run this script as root to have the test answered.
TEXT
fi
echo "Ctrl+C ends the stand-ins."
wait "${pids[0]}"

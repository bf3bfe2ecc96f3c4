#!/usr/bin/env bash
# Starts or stops the Xvfb server that tests needing a real X display share.
# usage: xvfb-fixture.sh start|stop BUILD_DIR
# The display number is chosen by Xvfb (-displayfd) and written to BUILD_DIR/xvfb.display.
set -euo pipefail
action=${1:?start or stop}
build=${2:?build folder}
pidfile=$build/xvfb.pid
displayfile=$build/xvfb.display

case $action in
start)
    if [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; then
        echo "Xvfb already running, display :$(cat "$displayfile")"
        exit 0
    fi
    rm -f "$displayfile"
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    # Xvfb writes the display number to fd 3 once it accepts connections.
    setsid Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp +extension XTEST \
        3>"$fifo" >"$build/xvfb.log" 2>&1 < /dev/null &
    echo $! > "$pidfile"
    if ! display=$(timeout 20 head -n1 "$fifo"); then
        rm -f "$fifo"
        echo "Xvfb did not start:" >&2
        cat "$build/xvfb.log" >&2
        exit 1
    fi
    rm -f "$fifo"
    echo "$display" > "$displayfile"
    echo "Xvfb started on display :$display"
    # The display's session bus, as a desktop session has one before any program starts. Without
    # it, the first client that asks for the bus (Qt's accessibility bridge does) launches one
    # through the display itself, and a test process may end while that launch is still under
    # way. Published on the display, the bus ends with the server. It starts nothing on demand:
    # a test that wants a keyring or a portal brings its own, and the machine's own (a desktop's
    # portals that open a dialog) never answer a test.
    config=$build/xvfb-bus.conf
    cat >"$config" <<'EOF_CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><keep_umask/><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
EOF_CONF
    if command -v dbus-launch >/dev/null && id=$(dbus-uuidgen --get 2>/dev/null); then
        if DISPLAY=:$display DBUS_SESSION_BUS_ADDRESS= timeout 30 dbus-launch --autolaunch="$id" \
            --config-file="$config" --sh-syntax >"$build/dbus.address" 2>>"$build/xvfb.log" < /dev/null; then
            echo "session bus for display :$display started"
        else
            echo "no session bus for display :$display (see $build/xvfb.log)" >&2
        fi
    fi
    ;;
stop)
    if [ -f "$pidfile" ]; then
        kill "$(cat "$pidfile")" 2>/dev/null || true
        rm -f "$pidfile"
    fi
    ;;
*)
    echo "usage: $0 start|stop BUILD_DIR" >&2
    exit 2
    ;;
esac

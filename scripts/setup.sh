#!/usr/bin/env bash
# Installs every Debian package that Telarix needs to build, run and test. Idempotent: only
# missing packages are installed, and the script says which.
set -euo pipefail

packages=(
    # toolchain
    build-essential cmake ninja-build ccache pkg-config git python3 openssl
    clang-14 libclang-rt-14-dev lld-14
    # Qt 6
    qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
    qt6-multimedia-dev qt6-svg-dev libqt6opengl6-dev qt6-qpa-plugins qtkeychain-qt6-dev
    # the icon theme the main window falls back to (freedesktop names, SVG icons)
    adwaita-icon-theme
    # Qt's own texts (standard buttons, file dialogs) in the languages the program offers
    qt6-translations-l10n
    # libraries
    zlib1g-dev libjpeg62-turbo-dev libpcap-dev libssl-dev portaudio19-dev libgsm1-dev
    libspeex-dev libspeexdsp-dev libsoxr-dev
    libx11-dev libxss-dev libxext-dev libxtst-dev libxrandr-dev libxfixes-dev
    # the X server's reports of what was drawn: a shared screen is read only after a change
    libxdamage-dev
    # tests and benchmarks
    libgtest-dev libgmock-dev googletest libbenchmark-dev libspandsp-dev
    xvfb xauth xdotool xclip x11-apps x11-utils x11-xserver-utils imagemagick tshark tinyproxy socat libjpeg-turbo-progs
    gnome-keyring gcr dbus dbus-x11 libsecret-tools tigervnc-scraping-server libvncserver-dev
    fonts-liberation2 fonts-dejavu-core
    sox libgsm-tools speex stress-ng curl iproute2 poppler-utils iaxmodem
    # a journey that waits in vain prints where the program waits
    gdb
    # the wall clock moved for the program alone (a clock set back while presenting)
    libfaketime
    # a sound server of each test's own behind ALSA's default device, as most desktops have it
    # (tests/support/pulseserver.h)
    pulseaudio pulseaudio-utils libasound2-plugins
    openbox trayer
    # a compositing window manager's compositor with fading and shadows, under which the presenter's
    # own windows must stay out of the shared picture while they move, fade and close
    picom
    # a Wayland desktop without portals (weston headless with XWayland) for the journey that runs
    # the program there
    weston xwayland
    desktop-file-utils xdg-utils
    # icons of the whiteboard window when the desktop has no icon theme
    adwaita-icon-theme
    # the stand-in desktop portal of the tests (tests/fixtures/portal_standin.py) and the keyring
    # unlocked by another program (tests/fixtures/keyring_unlock.py)
    python3-dbus python3-gi
    # the windows the journeys draw and type into beside the program (tests/fixtures/key_recorder.py,
    # sharing_scenes.py), wherever the tests' Python is Debian's own
    python3-tk
    # the accessibility bus, read as a screen reader reads it (tests/fixtures/atspi_tree.py)
    at-spi2-core gir1.2-atspi-2.0
)

# Screen sharing on a Wayland desktop (PipeWire) and the tests' headless Wayland desktop. Without
# their Recommends: pipewire's would bring a session manager and the pulse and ALSA bridges, which
# would take over the machine's sound for every other test. GNOME Shell and GNOME's portal back end
# make the desktop whose real screen-cast portal a journey shares through; its dialog and the top
# bar's Stop are pressed over the accessibility bus (the packages above) and mutter's casts are read
# with gdbus.
no_recommends=(sway xwayland xdg-desktop-portal xdg-desktop-portal-wlr pipewire libpipewire-0.3-dev
    mutter gnome-shell xdg-desktop-portal-gnome libglib2.0-bin)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

missing_plain=()
for p in "${no_recommends[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing_plain+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ] && [ ${#missing_plain[@]} -eq 0 ]; then
    echo "setup: all $(( ${#packages[@]} + ${#no_recommends[@]} )) packages are installed"
    exit 0
fi

echo "setup: installing ${missing[*]} ${missing_plain[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
if [ ${#missing[@]} -gt 0 ]; then
    "${sudo_cmd[@]}" apt-get install -y -q "${missing[@]}"
fi
if [ ${#missing_plain[@]} -gt 0 ]; then
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing_plain[@]}"
fi
echo "setup: done"

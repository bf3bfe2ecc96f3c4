#!/bin/sh
# Regenerates the phone's local sounds: raw signed 16-bit little-endian mono samples at
# 8000 Hz without a header, the format the engine's sound output and the voice library play.
set -e
cd "$(dirname "$0")/sounds"
raw="-r 8000 -c 1 -b 16 -e signed-integer -L -t raw"
sox -n $raw ping2.raw synth 0.15 sine 1320 fade 0 0.15 0.1 vol 0.5
sox -n $raw hangup.raw synth 0.12 sine 660 : synth 0.2 sine 440 fade 0 0.2 0.1 vol 0.5
sox -n $raw startrec.raw synth 0.1 sine 880 : synth 0.1 sine 1175 vol 0.5
sox -n $raw stoprec.raw synth 0.1 sine 1175 : synth 0.1 sine 880 vol 0.5
sox -n $raw selectdevice.raw synth 1.0 sine 523 sine 659 fade 0.05 1.0 0.2 vol 0.4

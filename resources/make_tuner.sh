#!/bin/sh
# Builds tuner.mp3, the looping noise heard while a station connects or stalls: band-limited static
# that drifts in strength, heterodyne whistles sweeping past as the dial moves, and the garble of
# distant stations. Needs sox with MP3 support (packages sox and libsox-fmt-mp3). The result is
# committed, so the build itself never runs this.
#
#   resources/make_tuner.sh [output.mp3]      (default: tuner.mp3 beside this script)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
out=${1:-"$here/tuner.mp3"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

length=36      # seconds; every sound below fades out before the end, so the loop joins cleanly
rate=44100
# -R: the same noise on every run, so the committed file can be rebuilt byte for byte.
sox_() { sox -R -V1 "$@"; }

# Static: pink noise through a broad voice-band filter, its strength wandering slowly.
sox_ -n -r $rate -c 2 -b 16 "$work/static.wav" synth $length pinknoise \
    band 1900 2600 tremolo 0.23 35 tremolo 3.1 12 gain -9

# Whistles: start, duration, sweep (sox frequency syntax), level in dB.
i=0
while read -r start dur sweep level; do
    i=$((i + 1))
    sox_ -n -r $rate -c 2 -b 16 "$work/whistle$i.wav" synth "$dur" sine "$sweep" \
        tremolo 7 8 fade q 0.35 "$dur" 0.45 gain "$level" pad "$start" 0
done <<'LIST'
1.0  2.2 3200:700  -27
5.5  1.6 500:2600  -29
9.0  3.0 1810-1760 -33
14.0 2.0 4200:300  -28
19.5 1.2 900:2200  -30
24.0 2.8 2600:800  -27
29.5 1.8 1200:3600 -30
33.0 1.5 300:1500  -31
LIST

# Distant stations: brown noise chopped at syllable rate and squeezed into a narrow band.
j=0
while read -r start dur level; do
    j=$((j + 1))
    sox_ -n -r $rate -c 2 -b 16 "$work/garble$j.wav" synth "$dur" brownnoise \
        band 750 500 tremolo 4.7 85 tremolo 11 40 fade q 0.25 "$dur" 0.3 gain "$level" pad "$start" 0
done <<'LIST'
3.4  1.2 -8
11.2 2.0 -10
16.8 1.5 -9
22.0 1.0 -11
27.0 2.2 -9
LIST

sox_ -m "$work"/static.wav "$work"/whistle*.wav "$work"/garble*.wav "$work/mix.wav" \
    trim 0 $length lowpass 6500 highpass 120
sox_ "$work/mix.wav" "$work/level.wav" norm -4
sox_ "$work/level.wav" -C 128 "$out"
echo "wrote $out"

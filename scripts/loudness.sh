#!/usr/bin/env bash
# usage: scripts/loudness.sh [OPTION]... [WAV...]
# Measures the game's sound as a player hears it. Without WAV files it renders
# three stretches with the harness -- the title screen, level 1 and a busy level
# (autoplay steering an invulnerable player who shoots all the time) -- and
# measures those, and the stereo image of both tunes. Named WAV files are
# measured as they are.
# Per stretch: integrated loudness (EBU R128, LUFS), sample and true peak (dBFS),
# and how many samples the mixer's limiter bent (|x| > 0.8, its knee) or that
# came near full scale (|x| >= 0.977). Per tune: the RMS level of its mid
# (L+R)/2 and side (L-R)/2.
#   --harness FILE    the harness (default build/zorbex-harness)
#   --out DIR         where rendered WAVs go (default build/loudness)
#   --seconds S       length of each stretch (default 30)
#   --busy-level N    the busy level (default 4)
#   --seed N          the game's random seed (default 9); the autoplay's is 1
#   --spectrograms    also draw DIR/NAME.png for each stretch with sox
# Needs ffmpeg and sox (scripts/install-deps.sh installs them).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
harness="$root/build/zorbex-harness"
out="$root/build/loudness"
seconds=30
busy=4
seed=9
pictures=0
wavs=()
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) sed -n '/^# usage:/,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;;
    --harness) harness="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --busy-level) busy="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    --spectrograms) pictures=1; shift ;;
    -*) echo "loudness: unknown option '$1' (see --help)" >&2; exit 2 ;;
    *) wavs+=("$1"); shift ;;
  esac
done
for tool in ffmpeg sox; do
  command -v "$tool" >/dev/null || { echo "loudness: $tool is missing (scripts/install-deps.sh)" >&2; exit 2; }
done

# Integrated loudness, sample peak and true peak from ffmpeg's R128 meter.
r128() {
  ffmpeg -nostats -hide_banner -i "$1" -af ebur128=peak=sample+true -f null - 2>&1 |
    awk '/^  Integrated loudness:/ {s = "I"} /^  Sample peak:/ {s = "S"} /^  True peak:/ {s = "T"}
         s == "I" && $1 == "I:" {i = $2} s == "S" && $1 == "Peak:" {sp = $2} s == "T" && $1 == "Peak:" {tp = $2}
         END {printf "%s %s %s", i, sp, tp}'
}

# Samples past the limiter's knee and near full scale, over both channels.
limited() {
  sox "$1" -t s16 - | od -An -v -td2 -w2 |
    awk '{a = $1 < 0 ? -$1 : $1; if (a > 26214) k++; if (a >= 32014) f++} END {printf "%d %d", k, f}'
}

rms() { sox "$1" -n remix "$2" stats 2>&1 | awk '/^RMS lev dB/ {print $4}'; }

measure() {
  local wav=$1 name
  name=$(basename "$wav" .wav)
  read -r lufs speak tpeak <<<"$(r128 "$wav")"
  read -r knee full <<<"$(limited "$wav")"
  printf '%-14s %7s LUFS  peak %6s dBFS  true peak %6s dBTP  over knee %7d  near full scale %6d\n' \
    "$name" "$lufs" "$speak" "$tpeak" "$knee" "$full"
  if [ "$pictures" -eq 1 ]; then
    sox "$wav" -n spectrogram -t "$name" -o "$(dirname "$wav")/$name.png"
  fi
}

if [ ${#wavs[@]} -gt 0 ]; then
  for w in "${wavs[@]}"; do measure "$w"; done
  exit 0
fi

[ -x "$harness" ] || { echo "loudness: no harness at $harness (build first)" >&2; exit 2; }
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Renders one stretch: runs the harness long enough, then cuts the WAV to the
# S seconds after the first frame that shows SCREEN.
render() {
  local name=$1 screen=$2 frames=$(( (seconds + 30) * 50 ))
  shift 2
  "$harness" --workdir "$tmp/$name" --seed "$seed" --frames "$frames" --state-every "1:$tmp/$name.jsonl" \
    --audio-wav "$tmp/$name.wav" "$@" >/dev/null
  local first
  first=$(grep -m1 -n "\"screen\":\"$screen\"" "$tmp/$name.jsonl" | cut -d: -f1)
  [ -n "$first" ] || { echo "loudness: $name never reached the $screen screen" >&2; exit 1; }
  sox "$tmp/$name.wav" "$out/$name.wav" trim "$(awk -v f="$first" 'BEGIN {printf "%.2f", f / 50}')" "$seconds"
}

render title title
render level-1 play --level 1 --autoplay 1 --steer-only --invulnerable
render "level-$busy" play --level "$busy" --autoplay 1 --steer-only --invulnerable
for name in title level-1 "level-$busy"; do measure "$out/$name.wav"; done

for tune in music_zorbex music_ingame; do
  sox "$root/assets/sound/$tune.ogg" "$tmp/$tune.wav"
  printf '%-14s mid %6s dB RMS  side %6s dB RMS\n' "$tune" \
    "$(rms "$tmp/$tune.wav" 1v0.5,2v0.5)" "$(rms "$tmp/$tune.wav" 1v0.5,2v-0.5)"
done

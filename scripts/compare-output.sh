#!/usr/bin/env bash
# Whether two builds of the harness show and sound exactly alike: plays the same
# runs with each (the title, and long enough for its tune to start over, the
# high-score tables, levels 1, 12 and 24 played
# by the autoplay, and level 30 cleared by the steering on to the ending),
# captures every few frames and records the sound, then compares the captures
# and the WAV files byte for byte. For changes meant to leave the output as it
# is (speed, memory): run it against a build of the commit before them.
#
# usage: scripts/compare-output.sh [--every K] [--keep DIR] BASELINE_HARNESS CANDIDATE_HARNESS
#   --every K   capture every K-th frame (default 5)
#   --keep DIR  leave the outputs in DIR (default: a temporary folder, removed)
set -euo pipefail
every=5
keep=""
while [ $# -gt 0 ]; do
  case "$1" in
    --every) every="$2"; shift 2 ;;
    --keep) keep="$2"; shift 2 ;;
    -h|--help) sed -n '/^# usage:/,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) break ;;
  esac
done
[ $# -eq 2 ] || { echo "usage: compare-output.sh [--every K] [--keep DIR] BASELINE CANDIDATE" >&2; exit 2; }
baseline="$(realpath "$1")"
candidate="$(realpath "$2")"
for h in "$baseline" "$candidate"; do [ -x "$h" ] || { echo "compare-output: no harness at $h" >&2; exit 2; }; done

out="${keep:-$(mktemp -d)}"
mkdir -p "$out"
[ -n "$keep" ] || trap 'rm -rf "$out"' EXIT

# The high-score tables: the pointer on the title's scores button, one click.
printf '20 mouse move 480 315\n30 mouse down 1\n32 mouse up 1\n' > "$out/tables.rec"

# name|options (each run also gets its captures, WAV and work folder)
runs=(
  "title|--seed 3 --frames 900"
  "title-tune-loops|--seed 5 --frames 4600"
  "tables|--seed 3 --frames 900 --script $out/tables.rec"
  "level1|--seed 11 --level 1 --autoplay 2 --frames 1500"
  "level12|--seed 12 --level 12 --autoplay 3 --frames 1500"
  "level24|--seed 24 --level 24 --autoplay 4 --frames 1500"
  "level30-ending|--seed 9 --level 30 --autoplay 1 --steer-only --invulnerable --frames ${ENDING_FRAMES:-2500}"
)

play() {  # harness side run
  local harness="$1" side="$2" name="$3" options="$4"
  local dir="$out/$side/$name"
  rm -rf "$dir"
  mkdir -p "$dir"
  # shellcheck disable=SC2086
  "$harness" $options --workdir "$dir/work" --capture-every "$every:$dir/frames" --audio-wav "$dir/sound.wav" \
    > "$dir/stdout.txt" 2> "$dir/stderr.txt" || { echo "compare-output: $side $name exited $?" >&2; return 1; }
}

failed=0
for run in "${runs[@]}"; do
  name="${run%%|*}"
  options="${run#*|}"
  play "$baseline" baseline "$name" "$options" & first=$!
  play "$candidate" candidate "$name" "$options" & second=$!
  ok=1
  wait "$first" || ok=0
  wait "$second" || ok=0
  [ "$ok" -eq 1 ] || { failed=1; continue; }
  b="$out/baseline/$name" c="$out/candidate/$name"
  frames=$(ls "$b/frames" | wc -l)
  differ=0
  if ! diff -q <(ls "$b/frames") <(ls "$c/frames") > /dev/null; then
    echo "$name: the runs captured different frames"; differ=1
  fi
  for f in "$b/frames"/*.png; do
    if ! cmp -s "$f" "$c/frames/$(basename "$f")"; then
      echo "$name: $(basename "$f") differs"; differ=1
    fi
  done
  if ! cmp -s "$b/sound.wav" "$c/sound.wav"; then echo "$name: sound.wav differs"; differ=1; fi
  if [ "$differ" -eq 0 ]; then
    echo "$name: $frames captures and $(stat -c %s "$b/sound.wav") bytes of WAV identical"
  else
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "compare-output: identical" || { echo "compare-output: DIFFERENT"; exit 1; }

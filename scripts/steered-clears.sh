#!/usr/bin/env bash
# Whether the autoplay's steering clears every level: one harness run per level,
# started at that level, with the steering alone (--steer-only: no random play,
# pauses or quits) and a player whom touching cannot hurt (--invulnerable; the
# level clock still runs). Prints, per level, the seconds of play its first
# attempt took to clear it against the level's time limit, and fails unless
# every level asked for was cleared in time. With several seed pairs, every
# level is played once per pair and its line gives the slowest clear.
#
# usage: scripts/steered-clears.sh [--harness FILE] [--seed N] [--autoplay N] [--pairs LIST] [LEVEL...]
#   --harness FILE  the harness to run (default build/zorbex-harness)
#   --seed N        the game's random seed (default 9)
#   --autoplay N    the autoplay's seed (default 1)
#   --pairs LIST    game and autoplay seed pairs instead, e.g. 9:1,17:2,123:3
#   LEVEL...        the levels to play (default 1 to 30); two run at a time
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
harness="$root/build/zorbex-harness"
seed=9
autoplay=1
pairs=""
levels=()
while [ $# -gt 0 ]; do
  case "$1" in
    --harness) harness="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    --autoplay) autoplay="$2"; shift 2 ;;
    --pairs) pairs="$2"; shift 2 ;;
    -h|--help) sed -n '/^# usage:/,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) [[ "$1" =~ ^[0-9]+$ ]] && [ "$1" -ge 1 ] && [ "$1" -le 30 ] || { echo "steered-clears: no level '$1'" >&2; exit 2; }
       levels+=("$1"); shift ;;
  esac
done
[ ${#levels[@]} -gt 0 ] || levels=($(seq 1 30))
[ -n "$pairs" ] || pairs="$seed:$autoplay"
IFS=, read -r -a pairList <<< "$pairs"
for pair in "${pairList[@]}"; do
  [[ "$pair" =~ ^[0-9]+:[0-9]+$ ]] || { echo "steered-clears: no seed pair '$pair' (GAME:AUTOPLAY)" >&2; exit 2; }
done
[ -x "$harness" ] || { echo "steered-clears: no harness at $harness" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# One level's run, ended as soon as its state lines show the level cleared or
# lost; the longest time limit is 105 s, and title, slide-in and READY come
# before it.
play_level() {
  local out="$1" level="$2" harness="$3" seed="$4" autoplay="$5"
  mkdir -p "$out/$level"
  "$harness" --workdir "$out/$level" --seed "$seed" --level "$level" --autoplay "$autoplay" --steer-only --invulnerable \
    --frames 5800 --state-every "1:$out/$level.jsonl" >/dev/null 2>&1 &
  local pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    sleep 0.2
    if tail -n 1 "$out/$level.jsonl" 2>/dev/null |
        grep -Eq "\"levelNumber\":$level,.*(\"levelLost\":1|\"rocks\":0,)"; then
      kill "$pid" 2>/dev/null || true
    fi
  done
  wait "$pid" 2>/dev/null || true
}
export -f play_level
for pair in "${pairList[@]}"; do
  mkdir -p "$tmp/$pair"
  printf '%s\n' "${levels[@]}" | xargs -P 2 -I{} bash -c 'play_level "$@"' _ "$tmp/$pair" {} "$harness" "${pair%:*}" "${pair#*:}"
done

# The verdict of one run: "cleared SECONDS LIMIT" or "lost ROCKS LIMIT", or
# "none" when the run ended first.
verdict() {
  awk -v L="$1" '
    function field(name,   m) { return match($0, "\"" name "\":-?[0-9]+") ? substr($0, RSTART + length(name) + 3, RLENGTH - length(name) - 3) + 0 : -1 }
    /"screen":"play"/ && field("levelNumber") == L {
      if (start == 0 && field("introDelay") == 0 && field("slideY") == 0) { start = field("frame"); limit = field("timeLeft") }
      if (start > 0 && !done) {
        if (field("levelLost") == 1) { done = 1; printf "lost %d %d\n", field("rocks"), limit }
        else if (field("rocks") == 0) { done = 1; printf "cleared %.1f %d\n", (field("frame") - start) / 50, limit }
      }
    }
    END { if (!done) print "none" }' "$2"
}

failed=0
for level in "${levels[@]}"; do
  worst="" worstPair="" limit=0 misses=()
  for pair in "${pairList[@]}"; do
    read -r what a b < <(verdict "$level" "$tmp/$pair/$level.jsonl")
    case "$what" in
      cleared) limit=$b
               if [ -z "$worst" ] || awk -v a="$a" -v w="$worst" 'BEGIN { exit !(a > w) }'; then worst=$a worstPair=$pair; fi ;;
      lost) limit=$b; misses+=("$pair: clock ran out after $b s with $a rocks left") ;;
      *) misses+=("$pair: no verdict within the run") ;;
    esac
  done
  if [ ${#misses[@]} -gt 0 ]; then
    failed=$((failed + 1))
    for miss in "${misses[@]}"; do printf 'level %2d: NOT cleared (seeds %s)\n' "$level" "$miss"; done
  elif [ ${#pairList[@]} -eq 1 ]; then
    printf 'level %2d: cleared after %5.1f s of %3d s\n' "$level" "$worst" "$limit"
  else
    printf 'level %2d: cleared in every run, the slowest after %5.1f s of %3d s (seeds %s)\n' "$level" "$worst" "$limit" "$worstPair"
  fi
done
echo "steered-clears: $(( ${#levels[@]} - failed )) of ${#levels[@]} levels cleared (seeds $pairs)"
[ "$failed" -eq 0 ]

#!/usr/bin/env bash
# scripts/soak.sh must fail on every fault it watches for. A stand-in harness
# plays two quiet minutes of one level (state lines only), with one fault
# woven in per case; the soak must pass the quiet run and fail each faulty one
# with the matching message.
# usage: soak_check.sh SOAK_SCRIPT
set -euo pipefail
soak="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/zorbex-soak-check.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# The soaks below keep the logs of the runs they fail here, not in /tmp.
export TMPDIR="$work"

# The stand-in: takes the harness options the soak passes and writes a state
# line per frame: ten title frames, then a game at --level: the field slides in
# 24 pixels a frame, READY counts down from 150, and play goes on with two
# rocks, a shot now and then and a steady resident size. FAULT (from the
# environment) spoils it.
cat >"$work/harness" <<'EOF'
#!/usr/bin/env bash
frames=0 level=1 state=""
while [ $# -gt 0 ]; do
  case "$1" in
    --frames) frames="$2"; shift 2 ;;
    --level) level="$2"; shift 2 ;;
    --state-every) state="${2#*:}"; shift 2 ;;
    --workdir|--seed|--autoplay) shift 2 ;;
    *) shift ;;
  esac
done
case "$FAULT" in
  sanitizer) echo "==1==ERROR: AddressSanitizer: heap-use-after-free on address 0x1" >&2 ;;
  hang) for ((f = 1; f <= 100; f++)); do echo "{\"frame\":$f,\"screen\":\"title\"}"; done >"$state"; exec sleep 60 ;;
esac
last=$frames
[ "$FAULT" = short ] && last=$((frames / 2))
awk -v last="$last" -v level="$level" -v fault="$FAULT" 'BEGIN {
  for (f = 1; f <= last; f++) {
    screen = "title"; lv = 0; slide = 0; intro = 0; rocks = 0; shots = 0; effects = 0; lives = 3; score = 0
    if (f > 10) {
      g = f - 10; screen = "play"; lv = level; rocks = 2; score = 100 * int(g / 500)
      slide = 480 - 24 * g; if (slide < 0) slide = 0
      intro = 150; if (slide == 0) intro = 150 - (g - 20); if (intro < 0) intro = 0
      if (intro == 0) { shots = g % 10 < 3; effects = 20 }
    }
    rss = 30000
    if (fault == "memory") rss = 30000 + 3 * f
    if (fault == "lives" && f == 4000) lives = -1
    if (fault == "score" && f == 4000) score = 10000000
    if (fault == "level" && f == 4000) lv = 31
    if (fault == "rocks" && f == 4000) rocks = 17
    if (fault == "effects" && f > 3000) effects = f
    if (fault == "leftovers" && f > 10 && f < 100) effects = 5
    if (fault == "skip" && f == 4000) { lv = level + 2; intro = 150; slide = 456; shots = 0; effects = 0 }
    printf "{\"frame\":%d,\"screen\":\"%s\",\"levelNumber\":%d,\"score\":%d,\"lives\":%d,\"timeLeft\":60,", f, screen, lv, score, lives
    printf "\"introDelay\":%d,\"slideY\":%d,\"endCounter\":0,\"levelLost\":0,\"rocks\":%d,\"shots\":%d,", intro, slide, rocks, shots
    printf "\"effects\":%d,\"bouncers\":0,\"bonuses\":0,\"blocks\":0,\"spikes\":0,\"rssKb\":%d}\n", effects, rss
  }
}' >"$state"
[ "$FAULT" = crash ] && kill -SEGV $$
exit 0
EOF
chmod +x "$work/harness"

failures=0
check() {
  local fault="$1" expected="$2" output status=0
  output=$(FAULT="$fault" "$soak" 2 --run-minutes 2 --levels 5 --harness "$work/harness" 2>&1) || status=$?
  if [ -z "$expected" ]; then
    if [ "$status" -ne 0 ]; then
      echo "soak_check: the quiet run failed:"; echo "$output"; failures=$((failures + 1))
    fi
  elif [ "$status" -eq 0 ] || ! grep -q -- "$expected" <<<"$output"; then
    echo "soak_check: $fault: expected a failure saying '$expected', got (status $status):"
    echo "$output"
    failures=$((failures + 1))
  fi
}

check quiet ""
check sanitizer "FAIL: sanitizer report"
check crash "FAIL: exit status 139"
check hang "FAIL: hang"
check short "FAIL: the run ended at frame 3000 of 6000"
check lives "lives -1 on the play screen"
check score "score 10000000"
check level "level 31 in play"
check rocks "17 rocks on level 5 from 2"
check effects "frame 5001: 5001 effects"
check leftovers "level 5 began with 0 shots and 5 effects"
check skip "level 5 (cleared) was followed by level 7"
check memory "memory grew from"
[ "$failures" -eq 0 ] && echo "soak_check: every fault was caught"
exit $((failures > 0))

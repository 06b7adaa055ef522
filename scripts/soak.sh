#!/usr/bin/env bash
# A long soak of the whole game under AddressSanitizer + UndefinedBehaviorSanitizer.
#
# Builds the sanitized harness (build-asan), then plays MINUTES of game time in
# all (default 60; 50 frames a second) as a series of harness runs driven by
# the autoplay: each run starts its games at a level of its own (the first at
# level 30, for the ending, then from 29 down to 1: with thirty runs, every
# level) with a seed of its own, every other one with an invulnerable player,
# so that the soak sees level changes as well as deaths, time-outs and game
# overs.
#
# It fails on a sanitizer report, a crash or a non-zero exit, a run that ends
# before its frames, a hang (no new frame for 10 s of real time: the harness
# then gets SIGABRT, which the sanitizer turns into a stack dump), an
# impossible state (see check_run), and memory that grows: the resident size,
# sampled every game minute in steady play, may end a run at most 10 % above
# the run's first sample, taken once the first level had loaded. It ends with
# a summary.
#
# usage: scripts/soak.sh [MINUTES] [--harness FILE] [--run-minutes N] [--seed N] [--keep DIR]
#                      [--levels L,L...] [--expect-events]
#   --harness FILE   play this harness instead of building the sanitized one
#   --run-minutes N  game minutes per run (default: MINUTES / 30, at least 1)
#   --seed N         autoplay seed of the first run; run i uses N + i (default 1)
#   --keep DIR       keep every run's state, output and errors in DIR (by default
#                    they go to soak.* beside the harness, kept only when the soak fails)
#   --levels L,L...  the start levels of the runs, in turn (by default 30, then from 29
#                    down to 1)
#   --expect-events  fail unless the soak saw a level change, a death and a game over
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

usage() {
  sed -n "/^# usage:/,/^[^#]/s/^# \\{0,1\\}//p" "$0" >&$(( $1 == 0 ? 1 : 2 ))
  exit "$1"
}
fail_usage() {
  echo "soak: $1" >&2
  usage 2
}
is_count() { [[ "$1" =~ ^[0-9]+$ ]] && [ "$1" -ge 1 ] && [ "$1" -le 100000 ]; }

minutes=60
run_minutes=""
first_seed=1
harness=""
keep=""
expect_events=0
start_levels=()
while [ $# -gt 0 ]; do
  case "$1" in
    --harness) [ $# -ge 2 ] || fail_usage "--harness needs a file"; harness="$2"; shift 2 ;;
    --run-minutes) [ $# -ge 2 ] && is_count "$2" || fail_usage "--run-minutes needs a whole number of minutes"
                   run_minutes="$2"; shift 2 ;;
    --seed) [ $# -ge 2 ] && [[ "$2" =~ ^[0-9]+$ ]] && [ "$2" -le 2000000000 ] || fail_usage "--seed needs a number"
            first_seed="$2"; shift 2 ;;
    --keep) [ $# -ge 2 ] || fail_usage "--keep needs a folder"; keep="$2"; shift 2 ;;
    --expect-events) expect_events=1; shift ;;
    --levels) [ $# -ge 2 ] && [[ "$2" =~ ^[0-9]+(,[0-9]+)*$ ]] || fail_usage "--levels needs levels, such as 29,28"
              IFS=, read -r -a start_levels <<<"$2"
              for l in "${start_levels[@]}"; do [ "$l" -ge 1 ] && [ "$l" -le 30 ] || fail_usage "no level $l"; done
              shift 2 ;;
    -h|--help) usage 0 ;;
    *) is_count "$1" || fail_usage "bad argument '$1'"; minutes="$1"; shift ;;
  esac
done

readonly fps=50
readonly frames_per_minute=$((60 * fps))
readonly stall_seconds=10

if [ -z "$harness" ]; then
  echo "soak: building the sanitized harness"
  nice cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZX_SANITIZE=ON \
    -DZX_BUILD_BENCH=OFF >/dev/null
  nice cmake --build "$root/build-asan" -j "$(nproc)" --target zorbex-harness >/dev/null
  harness="$root/build-asan/zorbex-harness"
fi
[ -x "$harness" ] || { echo "soak: no harness at $harness" >&2; exit 2; }

if [ -n "$keep" ]; then
  mkdir -p "$keep"
  out="$(cd "$keep" && pwd)"
else
  out="$(mktemp -d "$(dirname "$harness")/soak.XXXXXX")"
fi

# The sanitizers report and stop; SIGABRT (sent on a hang) dumps the stack.
# The sanitizer's quarantine of freed memory, 256 MB by default, would fill
# over the first minutes of every run and read as growth; kept below the size
# of one decoded tune (about 9 MB), it lets go of a tune swapped out at once,
# and it still holds the frees of the last frames. glibc, for its part, keeps a
# large block it freed once it has raised its mmap threshold to that size; a
# fixed threshold lets the resident size follow what the game holds.
export ASAN_OPTIONS="detect_leaks=1:handle_abort=1:quarantine_size_mb=4${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export GLIBC_TUNABLES="glibc.malloc.mmap_threshold=131072${GLIBC_TUNABLES:+:$GLIBC_TUNABLES}"

# check_run START_LEVEL < state lines: prints one "fail: ..." line per broken
# rule (at most 20) and one "stats ..." line. The rules:
# - score 0..9,999,999; lives at most 5, never below 0 in play, the ending or
#   the name entry (quitting leaves -1 once the game is over); the level clock
#   never negative; the level 1..30 in play;
# - every attempt at a level starts with no shots and no effects, and within it
#   there are never more than 8 rocks for each rock it started with (a rock
#   breaks into at most 8 of the smallest), never more bouncers, blocks or
#   spikes than it started with, never more bonuses than it started with plus
#   7 for each rock (one letter per break), at most 100 shots and 5000 effects;
# - a game starts at START_LEVEL with 3 lives; a cleared level is followed by
#   the next, a lost one by itself with a life less; a game ends only with the
#   ending (after level 30), a quit, or a lost attempt on its last life.
# Attempts end as cleared, a death (killed), a time-out (clock at 0) or a quit
# (the pause screen's, which puts the end counter at 500 at once).
check_run() {
  awk -v start="$1" -v fpm="$frames_per_minute" -v fps="$fps" '
    BEGIN {
      next_sample = fpm
      split("bouncers blocks spikes", fixed, " ")
      split("rocks shots effects bouncers bonuses blocks spikes", lists, " ")
    }
    function fail(why) {
      failures++
      if (failures <= 20) printf "fail: frame %d: %s\n", f["frame"], why
    }
    function field(name) { return (name in f) ? f[name] + 0 : 0 }
    function end_attempt() {
      if (!in_attempt) return
      if (outcome == "") outcome = "cleared"
      counts[outcome]++
      in_attempt = 0
    }
    function end_game(next_screen) {
      end_attempt()
      if (next_screen == "ending") {
        if (outcome != "cleared" || attempt_level != 30) fail("the ending followed level " attempt_level " (" outcome ")")
        endings++
      } else if (outcome == "quit") {
        quits++
      } else if (outcome == "cleared" || last_lives > 1) {
        fail("a game ended with " last_lives " lives on level " attempt_level " without the ending or a quit")
      } else {
        game_overs++
      }
      in_game = 0
    }
    {
      delete f
      line = $0
      gsub(/[{}"]/, "", line)
      n = split(line, pairs, ",")
      for (i = 1; i <= n; i++) {
        colon = index(pairs[i], ":")
        f[substr(pairs[i], 1, colon - 1)] = substr(pairs[i], colon + 1)
      }
      screen = f["screen"]
      frames = field("frame")
      playing = screen == "play" || screen == "pause"
      lives = field("lives"); score = field("score"); level = field("levelNumber")
      intro = field("introDelay")

      if (score < 0 || score > 9999999) fail("score " score)
      if (lives > 5 || lives < -1) fail("lives " lives)
      if (lives < 0 && (playing || screen == "ending" || screen == "name")) fail("lives " lives " on the " screen " screen")
      if (field("timeLeft") < 0) fail("time left " field("timeLeft"))
      if (playing && (level < 1 || level > 30)) fail("level " level " in play")

      if (in_game && !playing) end_game(screen)
      if (playing) {
        # A new attempt begins with the play-field sliding in (the intro
        # counter full or counting down, never back up).
        if (intro > 0 && !(in_attempt && attempt_intro > 0 && intro <= attempt_intro && level == attempt_level)) {
          if (!in_game) {
            in_game = 1
            games++
            if (level != start) fail("a game started at level " level ", not " start)
            if (lives != 3) fail("a game started with " lives " lives")
          } else {
            lost = outcome != ""
            end_attempt()
            if (level == attempt_level + 1 && !lost) {
              level_changes++
            } else if (level != attempt_level || !lost) {
              fail("level " attempt_level " (" (lost ? "lost" : "cleared") ") was followed by level " level)
            }
            if (lives != last_lives - lost) fail("lives went from " last_lives " to " lives " between attempts")
          }
          in_attempt = 1
          attempt_level = level
          outcome = ""
          if (field("shots") != 0 || field("effects") != 0) {
            fail("level " level " began with " field("shots") " shots and " field("effects") " effects")
          }
          for (k in base) delete base[k]
          base["rocks"] = field("rocks"); base["bouncers"] = field("bouncers"); base["blocks"] = field("blocks")
          base["spikes"] = field("spikes"); base["bonuses"] = field("bonuses")
        }
        attempt_intro = intro
        seen[level] = 1
        if (outcome == "" && field("levelLost") == 1) {
          if (field("endCounter") >= 500) outcome = "quit"
          else if (field("timeLeft") == 0) outcome = "timeout"
          else outcome = "death"
        }
        if (field("rocks") > 8 * base["rocks"]) fail(field("rocks") " rocks on level " level " from " base["rocks"])
        if (field("bonuses") > base["bonuses"] + 7 * base["rocks"]) fail(field("bonuses") " bonuses on level " level)
        if (field("shots") > 100) fail(field("shots") " shots")
        if (field("effects") > 5000) fail(field("effects") " effects")
        for (k = 1; k <= 3; k++) {
          if (field(fixed[k]) > base[fixed[k]]) fail(field(fixed[k]) " " fixed[k] " on level " level " from " base[fixed[k]])
        }
        for (k = 1; k <= 7; k++) if (field(lists[k]) > most[lists[k]]) most[lists[k]] = field(lists[k])
        last_lives = lives
        played_frames++
      }

      # Memory: one sample a game minute, taken from the minute mark on once play
      # has run steadily (no slide, no READY, no loss) for two seconds: a level
      # being loaded and a tune being swapped for another briefly hold more (the
      # old tune goes when the next sound starts, with the level clock).
      if (!("rssKb" in f)) next
      steady = screen == "play" && intro == 0 && field("slideY") == 0 && field("levelLost") == 0
      steady_frames = steady ? steady_frames + 1 : 0
      if (frames >= next_sample && steady_frames >= 2 * fps) {
        next_sample = (int(frames / fpm) + 1) * fpm
        rss = field("rssKb")
        if (rss <= 0) fail("no resident size in the state line")
        if (rss_first == "") rss_first = rss
        rss_last = rss
        if (rss > rss_max) rss_max = rss
        rss_samples++
      }
    }
    END {
      if (in_game) end_attempt()
      levels = ""
      for (l = 1; l <= 30; l++) if (l in seen) levels = levels (levels == "" ? "" : ",") l
      if (rss_samples >= 2 && rss_last > rss_first * 1.10) {
        printf "fail: memory grew from %d KiB to %d KiB\n", rss_first, rss_last
        failures++
      }
      if (failures > 20) printf "fail: ... %d broken rules in all\n", failures
      printf "stats frames=%d levels=%s changes=%d deaths=%d timeouts=%d quits=%d gameovers=%d endings=%d games=%d",
             frames, levels, level_changes, counts["death"] + 0, counts["timeout"] + 0, quits + 0, game_overs + 0,
             endings + 0, games + 0
      printf " rocks=%d shots=%d effects=%d bouncers=%d bonuses=%d blocks=%d spikes=%d",
             most["rocks"], most["shots"], most["effects"], most["bouncers"], most["bonuses"], most["blocks"],
             most["spikes"]
      printf " rss_first=%s rss_last=%s rss_max=%s rss_samples=%d\n",
             rss_first == "" ? 0 : rss_first, rss_last == "" ? 0 : rss_last, rss_max + 0, rss_samples + 0
    }'
}

# Plays one run in the background and watches it: on a hang the run gets
# SIGABRT, then SIGKILL. Sets run_rc (the exit status, 124 for a hang).
play_run() {
  local dir="$1"; shift
  "$harness" "$@" >"$dir/stdout.txt" 2>"$dir/stderr.txt" &
  local pid=$! size last=-1 still=0
  while kill -0 "$pid" 2>/dev/null; do
    sleep 0.5
    size=$(stat -c %s "$dir/state.jsonl" 2>/dev/null || echo 0)
    if [ "$size" = "$last" ]; then
      still=$((still + 1))
    else
      still=0
      last="$size"
    fi
    if [ "$still" -ge $((stall_seconds * 2)) ]; then
      echo "soak: no new frame for $stall_seconds s: stopping the run" >>"$dir/stderr.txt"
      kill -ABRT "$pid" 2>/dev/null || true
      for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 "$pid" 2>/dev/null && sleep 1; done
      kill -KILL "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
      run_rc=124
      return
    fi
  done
  run_rc=0
  wait "$pid" || run_rc=$?
}

# By default thirty runs (fewer in a short soak), so that every level starts one.
[ -n "$run_minutes" ] || run_minutes=$(((minutes + 29) / 30))
total_frames=$((minutes * frames_per_minute))
run_frames=$((run_minutes * frames_per_minute))
runs=$(((total_frames + run_frames - 1) / run_frames))
started=$SECONDS
failed=0
declare -A sum=() most=() reached=()
rss_first="" rss_last=""

echo "soak: $minutes game minutes as $runs runs of up to $run_minutes, with $harness; logs in $out"
for ((i = 0; i < runs; i++)); do
  frames=$((total_frames - i * run_frames < run_frames ? total_frames - i * run_frames : run_frames))
  # Level 30 first (the ending), then starts spread evenly from 29 down to 1.
  if [ ${#start_levels[@]} -gt 0 ]; then
    level=${start_levels[i % ${#start_levels[@]}]}
  elif [ "$i" -eq 0 ]; then
    level=30
  else
    level=$((29 - ((i - 1) * 28) / (runs > 2 ? runs - 2 : 1)))
  fi
  seed=$((first_seed + i))
  dir="$out/run-$i"
  rm -rf "$dir"
  mkdir -p "$dir"
  args=(--workdir "$dir" --seed "$seed" --autoplay "$seed" --level "$level" --frames "$frames"
        --state-every "1:$dir/state.jsonl" --rss)
  mode="vulnerable"
  if [ $((i % 2)) -eq 0 ]; then
    args+=(--invulnerable)
    mode="invulnerable"
  fi
  run_started=$SECONDS
  play_run "$dir" "${args[@]}"
  problems=()
  if grep -qE "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|SUMMARY: [A-Za-z]+Sanitizer" "$dir/stderr.txt"; then
    problems+=("sanitizer report")
  fi
  if [ "$run_rc" -eq 124 ]; then
    problems+=("hang")
  elif [ "$run_rc" -ne 0 ]; then
    problems+=("exit status $run_rc")
  fi
  report=$(check_run "$level" <"$dir/state.jsonl")
  stats=$(grep '^stats ' <<<"$report" | cut -c7-)
  while IFS= read -r line; do [ -n "$line" ] && problems+=("${line#fail: }"); done < <(grep '^fail: ' <<<"$report" || true)
  declare -A s=()
  for kv in $stats; do s[${kv%%=*}]="${kv#*=}"; done
  if [ "$run_rc" -eq 0 ] && [ "${s[frames]:-0}" -lt "$frames" ]; then
    problems+=("the run ended at frame ${s[frames]:-0} of $frames")
  fi
  if [ "${s[rss_samples]:-0}" -gt 0 ]; then
    memory="RSS KiB ${s[rss_first]}..${s[rss_last]} (max ${s[rss_max]})"
  else
    memory="RSS not sampled (no steady play after a minute mark)"
  fi
  printf 'run %2d: level %2d, seed %d, %-12s %4d s, levels %s; %s\n' "$i" "$level" "$seed" "$mode" \
    $((SECONDS - run_started)) "${s[levels]:--}" \
    "changes ${s[changes]:-0} deaths ${s[deaths]:-0} timeouts ${s[timeouts]:-0} quits ${s[quits]:-0} gameovers ${s[gameovers]:-0} endings ${s[endings]:-0}; $memory"
  if [ ${#problems[@]} -gt 0 ]; then
    failed=1
    for p in "${problems[@]}"; do echo "  FAIL: $p"; done
    echo "  again: ASAN_OPTIONS=$ASAN_OPTIONS GLIBC_TUNABLES=$GLIBC_TUNABLES $harness ${args[*]}"
    grep -m 20 -E "ERROR|runtime error|SUMMARY|#[0-9]+ 0x|soak:" "$dir/stderr.txt" | sed 's/^/  | /' || true
  fi
  for key in frames changes deaths timeouts quits gameovers endings games; do
    sum[$key]=$(( ${sum[$key]:-0} + ${s[$key]:-0} ))
  done
  for key in rocks shots effects bouncers bonuses blocks spikes rss_max; do
    [ "${s[$key]:-0}" -gt "${most[$key]:-0}" ] && most[$key]=${s[$key]}
  done
  IFS=',' read -r -a lv <<<"${s[levels]:-}"
  for l in "${lv[@]}"; do [ -n "$l" ] && reached[$l]=1; done
  if [ "${s[rss_samples]:-0}" -gt 0 ]; then
    [ -z "$rss_first" ] && rss_first=${s[rss_first]}
    rss_last=${s[rss_last]}
  fi
  unset s
  # Only the state of a failed run is worth its space.
  if [ ${#problems[@]} -eq 0 ] && [ -z "$keep" ]; then rm -f "$dir/state.jsonl"; fi
done

levels_seen=""
for l in "${!reached[@]}"; do levels_seen+="$l "; done
levels_seen=$(tr ' ' '\n' <<<"$levels_seen" | sed '/^$/d' | sort -n | paste -sd ' ')
real=$((SECONDS - started))
echo
echo "== soak summary"
printf 'game minutes played: %d.%02d (%d frames)\n' $((sum[frames] / frames_per_minute)) \
  $(((sum[frames] % frames_per_minute) * 100 / frames_per_minute)) "${sum[frames]}"
echo "levels reached: $(wc -w <<<"$levels_seen") of 30 ($levels_seen)"
echo "level changes: ${sum[changes]}, deaths: ${sum[deaths]}, time-outs: ${sum[timeouts]}, quits: ${sum[quits]}, game overs: ${sum[gameovers]}, endings seen: ${sum[endings]} (${sum[games]} games)"
echo "max list lengths: rocks ${most[rocks]:-0}, shots ${most[shots]:-0}, effects ${most[effects]:-0}, bouncers ${most[bouncers]:-0}, bonuses ${most[bonuses]:-0}, blocks ${most[blocks]:-0}, spikes ${most[spikes]:-0}"
echo "resident memory (KiB): first ${rss_first:-?}, last ${rss_last:-?}, max ${most[rss_max]:-?} (per run: see each run's line)"
printf 'real time: %dm%02ds\n' $((real / 60)) $((real % 60))
if [ "$expect_events" -eq 1 ]; then
  for event in changes:"level change" deaths:death gameovers:"game over"; do
    if [ "${sum[${event%%:*}]}" -eq 0 ]; then
      echo "soak: FAIL: no ${event#*:} in the whole soak"
      failed=1
    fi
  done
fi
if [ "$failed" -ne 0 ]; then
  echo "soak: FAILED (logs in $out)"
  exit 1
fi
echo "soak: passed"
[ -n "$keep" ] || rm -rf "$out"

#!/usr/bin/env bash
# usage: scripts/fuzz.sh [SECONDS] [TARGET...]   (targets: the names in fuzz/corpus/)
# Builds the fuzzers with clang (in build-fuzz) and runs each one for SECONDS
# (default 60) over a copy of its seed corpus in a temporary folder; the
# committed corpus never grows by itself. Prints, per target, the executions,
# executions per second and coverage; fails when a target does not build or
# finds a crash, and leaves the crashing input's path on screen.
# FUZZ_RUNS=N stops each target after N executions, if that comes first.
set -uo pipefail
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
cd "$(dirname "$0")/.."
root=$PWD

seconds=${1:-60}
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: scripts/fuzz.sh [SECONDS] [TARGET...]" >&2
  exit 2
fi
shift $(( $# > 0 ? 1 : 0 ))
all=(score_file score_records controls score_list challenge post_status png ogg script recording)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")
for t in "${targets[@]}"; do
  if [ ! -d "fuzz/corpus/$t" ]; then
    echo "fuzz: unknown target '$t' (known: ${all[*]})" >&2
    exit 2
  fi
done

# The longest input each target is given: whole files and replies with room to
# grow, small enough that every run stays fast.
max_len() {
  case $1 in
    controls) echo 256 ;;
    challenge | post_status) echo 1024 ;;
    script) echo 2048 ;;
    score_file | score_records | png) echo 4096 ;;
    score_list | ogg | recording) echo 8192 ;;
  esac
}

./scripts/install-deps.sh || exit 1
echo "== Building the fuzzers (clang, ASan + UBSan + libFuzzer) in build-fuzz"
mkdir -p build-fuzz
if ! CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
       -DZX_FUZZ=ON -DZX_BUILD_TESTS=OFF -DZX_BUILD_BENCH=OFF >build-fuzz/configure.log 2>&1; then
  tail -n 20 build-fuzz/configure.log
  echo "fuzz: configuring build-fuzz failed" >&2
  exit 1
fi
if ! cmake --build build-fuzz -j "$(nproc)" --target zorbex_fuzzers; then
  echo "fuzz: the fuzzers do not build" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zorbex-fuzz.XXXXXX")
runs=()
[ -n "${FUZZ_RUNS:-}" ] && runs=(-runs="$FUZZ_RUNS")
failed=0
printf '%-14s %12s %9s %7s %7s %7s  %s\n' target execs exec/s cov ft corpus result
for t in "${targets[@]}"; do
  dir=$work/$t
  mkdir -p "$dir/corpus" "$dir/artifacts"
  cp fuzz/corpus/"$t"/* "$dir/corpus/"
  [ -d "fuzz/regressions/$t" ] && cp fuzz/regressions/"$t"/* "$dir/corpus/"
  dict=()
  [ -f "fuzz/$t.dict" ] && dict=(-dict="$root/fuzz/$t.dict")
  began=$(date +%s%N)
  "$root/build-fuzz/fuzz/fuzz_$t" "$dir/corpus" -max_total_time="$seconds" -max_len="$(max_len "$t")" \
    -timeout=10 -print_final_stats=1 -artifact_prefix="$dir/artifacts/" "${dict[@]}" "${runs[@]}" \
    >"$dir/log" 2>&1
  rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -n 1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$dir/log" | tail -n 1)
  # libFuzzer counts whole seconds: a target that FUZZ_RUNS ends within one
  # says 0; its speed is then taken from the wall clock.
  if [ "${speed:-0}" = 0 ] && [ "${execs:-0}" -gt 0 ]; then
    took=$(( $(date +%s%N) - began ))
    speed=$(( execs * 1000000000 / (took > 0 ? took : 1) ))
  fi
  last=$(grep -E '^#[0-9]+' "$dir/log" | tail -n 1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$last")
  result=clean
  artifact=$(find "$dir/artifacts" -type f | head -n 1)
  if [ "$rc" -ne 0 ] || [ -n "$artifact" ]; then
    result="FAILED (exit $rc)"
    failed=1
  fi
  printf '%-14s %12s %9s %7s %7s %7s  %s\n' "$t" "${execs:-?}" "${speed:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" "$result"
  if [ "$result" != clean ]; then
    grep -E 'ERROR:|runtime error|fault:|SUMMARY' "$dir/log" | head -n 5 | sed 's/^/    /'
    [ -n "$artifact" ] && echo "    input: $artifact"
    echo "    log:   $dir/log"
  fi
done

if [ "$failed" -ne 0 ]; then
  echo "fuzz: a target failed; its input and log are kept in $work" >&2
  exit 1
fi
rm -rf "$work"
echo "fuzz: every target ran clean"

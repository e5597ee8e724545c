#!/usr/bin/env bash
# bench-smoke.sh [BUILD_DIR] [JOBS]: runs every benchmark program of a build
# once, briefly, side by side: --benchmark_min_time keeps the benchmarks that
# set no time of their own short, and a filter picks one short benchmark of
# the programs whose benchmarks fix a long run (a program not listed runs all
# of its benchmarks). A program that crashes, stops with an error, reports an
# error (ERROR OCCURRED) or runs no benchmark fails the step. The figures mean
# nothing here: the programs share the machine. The benchmarks that need the
# Firebird server on 127.0.0.1:3050 expect it started (start-firebird.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=${2:-$(nproc)}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

# Program -> Google Benchmark filter.
declare -A filter=(
  [bench_blob]='/1024$'
  [bench_cache]='^BM_Cache/'
  [bench_datagrid]='^BM_(QTableViewSqlPaint|DataGridPaintLongTexts)'
  [bench_datagrid_edit]='^BM_FieldAssignAndPost'
  [bench_datagrid_impexp]='^BM_ExportCsv'
  [bench_datagrid_scroll]='^BM_Pages/Limited:1'
  [bench_dataset]='^BM_LocateSorted'
  [bench_grid]='^BM_BaseGridPaint'
  [bench_query]='^BM_RawClient'
  [bench_sumlist]='^BM_RawFetch'
  [bench_timer]='^BM_HiResTimerJitter/1/'
)

logs="$build/bench-smoke"
rm -rf "$logs"
mkdir -p "$logs"
programs=()
for p in "$build"/bench/bench_*; do
  [[ -f "$p" && -x "$p" ]] && programs+=("$p")
done
if [[ ${#programs[@]} -eq 0 ]]; then
  echo "no benchmark programs in $build/bench" >&2
  exit 1
fi

# One program: its log, then a line "ok NAME SECONDS" or "FAILED NAME: why".
run_one() {
  local logs=$1 program=$2 pattern=$3
  local name start status
  name=$(basename "$program")
  start=$(date +%s)
  status=0
  timeout 600 "$program" --benchmark_min_time=0.01 --benchmark_filter="$pattern" >"$logs/$name.log" 2>&1 || status=$?
  local seconds=$(($(date +%s) - start))
  if [[ $status -ne 0 ]]; then
    echo "FAILED $name: exit status $status after ${seconds}s"
  elif grep -q 'ERROR OCCURRED' "$logs/$name.log"; then
    echo "FAILED $name: $(grep -m1 'ERROR OCCURRED' "$logs/$name.log")"
  elif ! grep -q '^BM_' "$logs/$name.log"; then
    echo "FAILED $name: no benchmark ran (filter '$pattern')"
  else
    echo "ok $name ${seconds}s"
  fi
}
export -f run_one

start=$(date +%s)
for p in "${programs[@]}"; do
  name=$(basename "$p")
  printf '%s\0%s\0' "$p" "${filter[$name]:-.}"
done | xargs -0 -n 2 -P "$jobs" bash -c 'run_one "$@"' _ "$logs" >"$logs/summary"
sort "$logs/summary"
echo "benchmark programs: ${#programs[@]} in $(($(date +%s) - start))s (logs in $logs)"
if grep -q '^FAILED' "$logs/summary"; then
  for name in $(grep '^FAILED' "$logs/summary" | awk '{print $2}' | tr -d ':'); do
    echo "---- $name" >&2
    tail -n 20 "$logs/$name.log" >&2
  done
  exit 1
fi

#!/usr/bin/env bash
# fuzz.sh [SECONDS] [BUILD_DIR]: builds the libFuzzer targets with clang
# (ASan + UBSan) and runs them from their seed corpora, SECONDS in all
# (default 300): the two form targets, whose inputs take long, get three
# shares each, every other target one.
# BUILD_DIR (default build-fuzz) is configured when it has no configuration
# yet as an optimised build with BUILD_FUZZ (an input of the form targets
# runs about three times as fast as in a debug build; the sanitizers and
# every check are the same); the form targets (fuzz_datagrid,
# fuzz_lookuplist) are built in BUILD_DIR-forms, configured so but without
# traced comparisons, which their table-driven inputs do not need. A crash,
# a hang (an input running over 10 s), a sanitizer report or a target's
# finding fails the run; a failure of the leak checker itself is told, and
# the input it stopped at must pass when run again. Mutations follow
# a fixed seed (FUZZ_SEED, default 1; "random" for a new one each run), and
# a form target stops after 15 inputs a second of its share at most.
set -euo pipefail
cd "$(dirname "$0")/.."
secs="${1:-300}"
dir="${2:-build-fuzz}"

launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
configure() {  # configure DIR [CMAKE_ARGS...]
  local d="$1"
  shift
  [ -f "$d/CMakeCache.txt" ] && return
  cmake -S . -B "$d" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DBUILD_FUZZ=ON -DBUILD_TESTING=OFF "${launcher[@]}" "$@" >/dev/null
}
forms_dir="$dir-forms"
is_form() { [ "$1" = fuzz_datagrid ] || [ "$1" = fuzz_lookuplist ]; }
target_dir() { if is_form "$1"; then echo "$forms_dir"; else echo "$dir"; fi; }
configure "$dir"
configure "$forms_dir" -DFUZZ_TRACE_CMP=OFF
# Only the fuzz targets and the libraries they use.
mapfile -t targets < <(for f in tests/fuzz/fuzz_*.cpp; do basename "$f" .cpp; done)
parsers=() forms=()
for name in "${targets[@]}"; do if is_form "$name"; then forms+=("$name"); else parsers+=("$name"); fi; done
ninja -C "$dir" "${parsers[@]}"
ninja -C "$forms_dir" "${forms[@]}"

shares() {
  case "$1" in
    fuzz_lookuplist | fuzz_datagrid) echo 3 ;;
    *) echo 1 ;;
  esac
}
seed="${FUZZ_SEED:-1}"
seed_args=()
if [ "$seed" != random ]; then seed_args=(-seed="$seed"); fi
total=0
for name in "${targets[@]}"; do total=$((total + $(shares "$name"))); done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
# Every report ends the run (the build makes no check recoverable; these
# settings come last, so an inherited setting cannot let one pass).
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}print_stacktrace=1:halt_on_error=1"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1:halt_on_error=1"
unset FUZZ_KEEP_GOING FUZZ_SHOWN_EVERY FUZZ_SHOWN_DUMP
for name in "${targets[@]}"; do
  target="$(target_dir "$name")/tests/fuzz/$name"
  each=$((secs * $(shares "$name") / total))
  ((each >= 5)) || each=5
  echo "== $name: ${each}s =="
  mkdir -p "$work/$name"
  # New inputs go to the scratch folder; the seeds stay untouched.
  runs=()
  case "$name" in fuzz_datagrid | fuzz_lookuplist) if [ "$seed" != random ]; then runs=(-runs=$((each * 15))); fi ;; esac
  log="$work/$name.log"
  if "$target" -max_total_time="$each" "${seed_args[@]}" "${runs[@]}" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -artifact_prefix="$work/" -print_final_stats=1 "$work/$name" "tests/fuzz/corpus/$name" 2>&1 | tee "$log"; then
    continue
  fi
  # The leak checker's own thread can fail while the process's other
  # threads come and go ("LeakSanitizer has encountered a fatal error"): no
  # report about the code. That is told, and the input it stopped at is
  # run again with every check; it must pass.
  mapfile -t found < <(ls "$work"/crash-* "$work"/timeout-* "$work"/leak-* 2>/dev/null)
  if grep -q "LeakSanitizer has encountered a fatal error" "$log" &&
    ! grep -qE "ERROR: (AddressSanitizer|LeakSanitizer: detected)|runtime error|finding" "$log" &&
    ((${#found[@]} == 1)) && "$target" -timeout=10 -rss_limit_mb=2048 "${found[0]}"; then
    echo "$name: the leak checker failed (not a report); its input passes again"
    rm -f "${found[@]}"
    continue
  fi
  echo "$name failed; reproducer:"
  printf '%s\n' "${found[@]}"
  exit 1
done

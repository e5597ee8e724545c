#!/usr/bin/env bash
# tidy.sh [BUILD_DIR] [JOBS]: clang-tidy's check for virtual calls made while
# an object is constructed or destroyed (clang-analyzer-optin.cplusplus.
# VirtualCall), in parallel over the project's own sources (not the tests,
# the benchmarks or generated files) with the build's compile commands. Such
# a call never reaches an override: work that needs the complete object goes
# into AfterConstruction or BeforeDestruction, and a call meant for the
# class's own operation names it (TClass::Operation()). Any finding, or a
# source clang-tidy cannot read, fails the step.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=${2:-$(nproc)}
if [[ ! -f "$build/compile_commands.json" ]]; then
  echo "no $build/compile_commands.json: configure the build first" >&2
  exit 1
fi
sources="^$PWD/(platform|framework|dataaccess|grid|datalayer|app|tools)/"
# The findings only, without colours: not each command line nor the counts
# of warnings that the check filter dropped.
status=0
run-clang-tidy -p "$build" -j "$jobs" -quiet \
  -config="{Checks: '-*,clang-analyzer-optin.cplusplus.VirtualCall', WarningsAsErrors: '*'}" \
  -header-filter="$sources" "$sources" 2>&1 | sed -E 's/\x1b\[[0-9;]*m//g' |
  { grep -v -E '^clang-tidy(-[0-9]+)? |^[0-9]+ warnings? generated\.$|^$' || true; } || status=$?
if ((status != 0)); then
  echo "clang-tidy: virtual calls in constructors or destructors (or sources it could not read), above" >&2
  exit "$status"
fi
echo "clang-tidy: no virtual call in a constructor or destructor"

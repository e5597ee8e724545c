#!/usr/bin/env bash
# xcheck.sh [--build-dir DIR] [SHOTS_DIR]: runs the goods form (a program
# built on the framework, tests/xcheck/goods_form.cpp) on a virtual X display
# (Xvfb) and drives it with real X input (xdotool): the grid's title rows by
# pixels, the first click into the inactive window, the grid's pixels after
# Down, Down, Up against its own paint, Cyrillic typed into the
# edit box, the combo box and a grid cell, a save read back on another
# attachment and shown in the window, a delete with its question answered,
# two edits of one record typed into grid cells and posted by Down before
# the update transaction commits, a day picked in a cell's calendar, a sum
# made on a cell's calculator, a unit picked in the lookup column's list and
# a kind in the combo box's list by mouse clicks, each list shown below its
# editor and read back, and records selected by Ctrl+clicks deleted by
# Ctrl+Delete, its question answered OK, with a name typed into another
# record's cell (written, not left pending over another row).
# Then SIGTERM must end the program within a few seconds with its attachment
# closed, and isql-fb reads back what it saved. The form's steps on the
# drop-downs, the focus given last and the delete of selected records run
# again under the window managers openbox and twm, each on a fresh database.
# Exit status 0 when all held.
#   --build-dir DIR  the program of that build (default: built into build-shot)
#   SHOTS_DIR        keeps the screenshots (titles.png, saved.png) and the
#                    program's output there (default: a temporary folder)
set -euo pipefail
# shellcheck source=lib/xvfb.sh
source "$(dirname "$0")/lib/xvfb.sh"
cd "$(dirname "$0")/.."
build=""
if [ "${1:-}" = --build-dir ]; then
  build="$2"
  shift 2
fi
shots="${1:-}"

# Xvfb, xdotool, openbox, twm and isql-fb come with the base packages.
scripts/install-deps.sh
if [ -z "$build" ]; then
  cmake -S . -B build-shot -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
  ninja -C build-shot goods_form >/dev/null
  build=build-shot
fi
program="$build/tests/xcheck/goods_form"

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
wm_pid=""
cleanup() {
  if [ -n "$app_pid" ]; then kill -KILL "$app_pid" 2>/dev/null || true; fi
  if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
if [ -z "$shots" ]; then shots="$work/shots"; fi
mkdir -p "$shots"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# What the server holds, through an attachment of isql-fb's own.
sql() {
  printf 'set heading off;\n%s\n' "$1" |
    isql-fb -q -ch UTF8 -user SYSDBA -password masterkey "$db" | sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' |
    grep -v '^$' || true
}

# make_db FILE: a database with the goods the form's steps expect (each run
# of the form gets one of its own: its steps delete and change records).
make_db() {
  isql-fb -q -user SYSDBA -password masterkey >/dev/null <<SQL
  set names UTF8;
  create database '$1' default character set UTF8;
  create table UNITS (ID integer not null primary key, NAME varchar(20));
  create table GOODS (ID integer not null primary key, NAME varchar(40), KIND varchar(20), PRICE numeric(15,2),
    UNIT_ID integer references UNITS);
  insert into UNITS values (1, 'кг');
  insert into UNITS values (2, 'шт');
  insert into GOODS values (1, 'Мука', 'Бакалея', 40, 1);
  insert into GOODS values (2, 'Сахар', 'Бакалея', 75.25, 1);
  insert into GOODS values (3, 'Соль', 'Бакалея', 12.5, 1);
  insert into GOODS values (4, 'Батон', 'Выпечка', 35, 2);
  insert into GOODS values (5, 'Кефир', 'Молочное', 62.4, 2);
  insert into GOODS values (6, 'Сыр', 'Молочное', 410, 1);
  alter table GOODS add DDAY date;
  commit;
  update GOODS set DDAY = '2024-03-15' where ID = 1;
  commit;
SQL
}

start_xvfb "$work"

# form DB OUT [ARG...]: runs the form on the database DB with --check ARG...
# into OUT until it prints "ready N" (N failed steps); its steps' lines, a
# failure unless N is 0.
form() {
  local db="$1" out="$2"
  shift 2
  : >"$out"  # emptied before the form starts: no "ready" of an earlier run
  DISPLAY="$display" QT_QPA_PLATFORM=xcb "$program" --check "$@" "$db" "$shots" >"$out" 2>&1 &
  app_pid=$!
  for _ in $(seq 1 1200); do
    grep -qs '^ready ' "$out" && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -E '^(ok|FAIL): ' "$out" || true
  if ! grep -q '^ready 0$' "$out"; then fail "the form's steps $* (output in $out):$(echo; cat "$out")"; fi
}

db="$work/goods.fdb"
make_db "$db"
out="$shots/goods_form.out"
form "$db" "$out"

# SIGTERM ends it as closing its window does: the attachment is closed, the
# process exits, within a few seconds.
if kill -TERM "$app_pid" 2>/dev/null; then
  for _ in $(seq 1 100); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$app_pid" 2>/dev/null; then
    fail "SIGTERM did not end the program within 10 seconds"
    # Killed, so the runs below do not wait on what it holds.
    kill -KILL "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
  else
    status=0
    wait "$app_pid" || status=$?
    app_pid=""
    before=$failures
    [ "$status" -eq 0 ] || fail "the program ended with status $status after SIGTERM"
    grep -q '^disconnected$' "$out" || fail "the program ended without closing its attachment"
    if ((failures == before)); then echo "ok: SIGTERM ends the program"; fi
  fi
else
  fail "the program was not running any more"
  app_pid=""
fi

# The drop-downs, the focus given last and the delete of selected records
# under a window manager too, each run on a fresh database.
for wm in openbox twm; do
  make_db "$work/goods.$wm.fdb"
  DISPLAY="$display" "$wm" >"$shots/$wm.out" 2>&1 &
  wm_pid=$!
  sleep 0.5
  echo "under $wm:"
  form "$work/goods.$wm.fdb" "$shots/goods_form.$wm.out" --only "drop-downs: " --only "the last focus given wins" \
    --only "Ctrl+Delete of selected records: "
  kill -KILL "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
  kill "$wm_pid" 2>/dev/null || true
  wait "$wm_pid" 2>/dev/null || true
  wm_pid=""
done

saved=$(sql "select NAME || ' / ' || KIND || ' / ' || PRICE from GOODS where ID = 2;")
[ "$saved" = "Хлеб ржаной / Выпечка / 99.50" ] || fail "isql-fb reads record 2 as '$saved'"
deleted=$(sql "select count(*) from GOODS where ID = 3;")
[ "$deleted" = "0" ] || fail "isql-fb still finds record 3"
# Record 1: the name typed into its cell, the day picked in its calendar,
# the sum made on its calculator and the unit and kind picked in their lists.
edited=$(sql "select NAME || ' / ' || PRICE || ' / ' || DDAY || ' / ' || UNIT_ID || ' / ' || KIND from GOODS where ID = 1;")
[ "$edited" = "Rice / 15.00 / 2024-03-20 / 2 / Молочное" ] || fail "isql-fb reads record 1 as '$edited'"
# Records 5 and 6 deleted by Ctrl+Delete, record 4 named as typed before it.
selected=$(sql "select (select count(*) from GOODS where ID in (5, 6)) || ' / ' || NAME from GOODS where ID = 4;")
[ "$selected" = "0 / Ёжик" ] || fail "isql-fb reads records 5 and 6 counted and record 4 named '$selected'"

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"

#!/usr/bin/env bash
# xcheck.sh against stand-ins for the install step, isql-fb, Xvfb, the
# window managers and the goods form, directly and through sudo: it passes
# only when the form's steps all held (alone, then those on the drop-downs,
# the focus and the delete of selected records under each window manager,
# each on a database of its own), SIGTERM ended the form with its attachment closed
# and isql-fb reads back what was saved. (The real check runs as the ctest
# xcheck_goods_form.)
# Usage: XCheckTest.sh SOURCE_DIR
# shellcheck source=standins.sh disable=SC2016
source "$(dirname "$0")/standins.sh"

tree="$WORK/tree"
mkdir -p "$tree/scripts/lib"
cp "$SOURCE_DIR/scripts/xcheck.sh" "$tree/scripts/"
cp "$SOURCE_DIR/scripts/lib/xvfb.sh" "$tree/scripts/lib/"
script "$tree/scripts/install-deps.sh" 'echo "install-deps.sh $*" >> "$WORK/log"'
# The form: its steps' lines, "ready N", then, on SIGTERM, its attachment
# closed (or the signal ignored).
script "$tree/bld/tests/xcheck/goods_form" 'echo "goods_form $* on $DISPLAY" >> "$WORK/log"
if [ "${STANDIN_TERM:-end}" = ignore ]; then trap "" TERM; else trap "echo disconnected; echo ended; exit 0" TERM; fi
echo "ok: a step"; echo "ready ${STANDIN_READY:-0}"
while :; do sleep 0.1; done'
# isql-fb: creating a database, or reading back records 1 to 6.
standin isql-fb 'input=$(cat)
case "$input" in
  *"create database"*) echo "isql-fb create" >> "$WORK/log" ;;
  *"where ID = 1"*) echo "  ${STANDIN_EDITED:-Rice / 15.00 / 2024-03-20 / 2 / Молочное}  " ;;
  *"where ID = 4"*) echo "  ${STANDIN_SELECTED:-0 / Ёжик}  " ;;
  *"where ID = 2"*) echo "  ${STANDIN_SAVED:-Хлеб ржаной / Выпечка / 99.50}  " ;;
  *"where ID = 3"*) echo "  0" ;;
esac'
for wm in openbox twm; do standin $wm "echo \"$wm on \$DISPLAY\" >> \"\$WORK/log\"; exec sleep 30"; done
# Xvfb: the display number it took, on the descriptor it is given.
standin Xvfb 'echo "Xvfb $1 $3 $4 $5" >> "$WORK/log"; echo 42 >&"$2"; exec sleep 30'

# check VARS...: runs xcheck.sh with the stand-ins' settings VARS (through
# sudo when $SUDO is set); its exit status.
check() {
  reset_log
  ${SUDO:+sudo} env "$@" "$tree/scripts/xcheck.sh" --build-dir "$tree/bld" "$WORK/shots" \
    >"$WORK/out" 2>"$WORK/err"
}

for SUDO in "" 1; do
  what="${SUDO:+sudo }all held"
  check STANDIN_READY=0 || fail "$what: exit status $?"
  grep -qx "all checks passed" "$WORK/out" || fail "$what: $(cat "$WORK/out")"
  wm_steps="--only drop-downs:  --only the last focus given wins --only Ctrl+Delete of selected records: "
  expect_eq "$what: commands" "$(printf '%s\n' "install-deps.sh " "Xvfb -displayfd -screen 0 1280x800x24" "isql-fb create" \
    "goods_form --check /goods.fdb $WORK/shots on :42" "isql-fb create" "openbox on :42" \
    "goods_form --check $wm_steps /goods.openbox.fdb $WORK/shots on :42" "isql-fb create" "twm on :42" \
    "goods_form --check $wm_steps /goods.twm.fdb $WORK/shots on :42")" \
    "$(grep -v '^sudo ' "$WORK/log" | sed "s| /tmp/[^ ]*\(/goods[^ ]*\.fdb\)| \1|")"
  if [ -n "$SUDO" ]; then grep -q '^sudo env' "$WORK/log" || fail "$what: not run through sudo"; fi
done

# Each failure fails the check: a step of the form, a read-back that
# differs, a form that SIGTERM does not end (the script gives it 10 seconds, then kills it).
for case in "STANDIN_READY=1|the form's steps" "STANDIN_SAVED=Сахар / Бакалея / 75.25|isql-fb reads record 2" \
  "STANDIN_EDITED=Rice / 15.00 / 2024-03-20 / 1 / Бакалея|isql-fb reads record 1" \
  "STANDIN_SELECTED=1 / Батон|isql-fb reads records 5 and 6" "STANDIN_TERM=ignore|SIGTERM did not end the program"; do
  setting=${case%%|*}
  said=${case#*|}
  if check "$setting"; then fail "$setting: exit status 0"; fi
  grep -q "FAIL: $said" "$WORK/out" || fail "$setting: $(cat "$WORK/out")"
done

finish

# Sourced by the build and CI scripts: `step NAME COMMAND...` runs the command and, when
# LUNETRA_STEP_LOG names a file, appends "NAME<TAB>seconds<TAB>exit<TAB>processor seconds" to it,
# so that a whole run's time can be read per step (scripts/ci-times prints the table). The
# processor time is that of the programs the step ran and waited for (user and system).
_step_cpu() {
  # `times` in this shell, not in a command substitution's, which has no children of its own; its
  # second line is this shell's children, user then system, as "1m2.345s".
  times > "$LUNETRA_STEP_LOG.$BASHPID.times"
  awk 'NR == 2 { n = 0
    for (i = 1; i <= 2; ++i) { split($i, p, "m"); sub("s", "", p[2]); n += p[1] * 60 + p[2] }
    printf "%.1f", n }' "$LUNETRA_STEP_LOG.$BASHPID.times"
  rm -f "$LUNETRA_STEP_LOG.$BASHPID.times"
}
step() {
  local name=$1; shift
  local start=$SECONDS status=0 before=0
  if [ -n "${LUNETRA_STEP_LOG:-}" ]; then _step_cpu > "$LUNETRA_STEP_LOG.$BASHPID.before"; fi
  "$@" || status=$?
  if [ -n "${LUNETRA_STEP_LOG:-}" ]; then
    before=$(cat "$LUNETRA_STEP_LOG.$BASHPID.before"); rm -f "$LUNETRA_STEP_LOG.$BASHPID.before"
    _step_cpu > "$LUNETRA_STEP_LOG.$BASHPID.after"
    printf '%s\t%d\t%d\t%s\n' "$name" $((SECONDS - start)) "$status" \
      "$(awk -v a="$before" -v b="$(cat "$LUNETRA_STEP_LOG.$BASHPID.after")" 'BEGIN { printf "%.1f", b - a }')" >> "$LUNETRA_STEP_LOG"
    rm -f "$LUNETRA_STEP_LOG.$BASHPID.after"
  fi
  return "$status"
}

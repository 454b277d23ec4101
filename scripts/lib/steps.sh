# Sourced by the build and CI scripts: `step NAME COMMAND...` runs the command and, when
# LUNETRA_STEP_LOG names a file, appends "NAME<TAB>seconds<TAB>exit<TAB>processor seconds" to it,
# so that a whole run's time can be read per step (scripts/ci-times prints the table). The
# processor time is that of the programs the step ran and waited for (user and system).

# Prints the processor seconds of this shell's children so far. Called with its output redirected,
# never in a command substitution, whose shell has no children of its own; `times` prints them on
# its second line, user then system, as "1m2.345s".
_step_cpu() {
  local file=$1
  times > "$file"
  awk 'NR == 2 { n = 0
    for (i = 1; i <= 2; ++i) { split($i, p, "m"); sub("s", "", p[2]); n += p[1] * 60 + p[2] }
    printf "%.1f\n", n }' "$file" > "$file.n"
  mv "$file.n" "$file"
}
step() {
  local name=$1; shift
  local start=$SECONDS status=0 before="" after=""
  if [ -n "${LUNETRA_STEP_LOG:-}" ]; then
    before=$LUNETRA_STEP_LOG.$BASHPID.before after=$LUNETRA_STEP_LOG.$BASHPID.after
    _step_cpu "$before"
  fi
  "$@" || status=$?
  if [ -n "${LUNETRA_STEP_LOG:-}" ]; then
    _step_cpu "$after"
    printf '%s\t%d\t%d\t%s\n' "$name" $((SECONDS - start)) "$status" \
      "$(awk 'NR == FNR { a = $1; next } { printf "%.1f", $1 - a }' "$before" "$after")" >> "$LUNETRA_STEP_LOG"
    rm -f "$before" "$after"
  fi
  return "$status"
}

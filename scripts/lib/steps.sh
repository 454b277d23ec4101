# Sourced by the build and CI scripts: `step NAME COMMAND...` runs the command and, when
# LUNETRA_STEP_LOG names a file, appends "NAME<TAB>seconds<TAB>exit" to it, so that a whole run's
# time can be read per step (scripts/ci-times prints the table).
step() {
  local name=$1; shift
  local start=$SECONDS status=0
  "$@" || status=$?
  if [ -n "${LUNETRA_STEP_LOG:-}" ]; then
    printf '%s\t%d\t%d\n' "$name" $((SECONDS - start)) "$status" >> "$LUNETRA_STEP_LOG"
  fi
  return "$status"
}

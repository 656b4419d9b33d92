# Sourced by the wrappers' tests: check_cases <wrapper> <case>… runs the wrapper once a case,
# each case "name|PATH|command|expected status|text expected on standard error ('' for none)",
# says what differs, and sets fail=1 when anything does.
check_cases() {
  local wrapper=$1 row name path cmd want_rc want_err err rc
  shift
  for row in "$@"; do
    IFS='|' read -r name path cmd want_rc want_err <<<"$row"
    # The command is split at blanks, so a case may give it arguments.
    # shellcheck disable=SC2086
    err=$(PATH=$path "$wrapper" $cmd 2>&1 >/dev/null)
    rc=$?
    if [ "$rc" != "$want_rc" ]; then
      echo "$name: exit status $rc, expected $want_rc: $err"
      fail=1
    fi
    if [ -n "$want_err" ] && ! grep -qF -- "$want_err" <<<"$err"; then
      echo "$name: standard error lacks \"$want_err\": $err"
      fail=1
    fi
  done
}

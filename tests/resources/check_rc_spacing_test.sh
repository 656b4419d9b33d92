#!/usr/bin/env bash
# The resource check does not depend on how windres spaces its listing: a listing spaced or
# broken into lines otherwise still passes, a changed value does not.
# Each case runs check_rc.sh with a windres that rewrites its own listing through one sed script.
# usage: check_rc_spacing_test.sh <script> <config-dir> <scratch-dir> <product name> <version> <maker> <year>
set -uo pipefail
check="$(dirname "$0")/check_rc.sh"
script=$1
config_dir=$2
scratch=$3
identity=("${@:4:4}")
real=$(command -v x86_64-w64-mingw32-windres)
rm -rf "$scratch"
mkdir -p "$scratch/bin"
cat >"$scratch/bin/x86_64-w64-mingw32-windres" <<EOF
#!/usr/bin/env bash
case " \$* " in
  *" -O rc "*) set -o pipefail; "$real" "\$@" | sed -E "\$REWRITE" ;;
  *) exec "$real" "\$@" ;;
esac
EOF
chmod +x "$scratch/bin/x86_64-w64-mingw32-windres"

fail=0
# name | sed script applied to the listing | expected status of the check
cases=(
  "the listing as windres writes it||0"
  "tabs and runs of spaces|s/\t/ /g; s/ +/   /g|0"
  "no spaces around commas|s/ *, */,/g|0"
  "comments on lines of their own|s# /\*#\n/*#g|0"
  "another file version|s/FILEVERSION 1, 0, 0, 0/FILEVERSION 1, 0, 0, 1/|1"
  "a name without its space|s/Pelvan SFX/PelvanSFX/g|1"
  "another language|s/LANGUAGE 9, 1/LANGUAGE 7, 1/|1"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name rewrite want <<<"$row"
  said=$(PATH="$scratch/bin:$PATH" REWRITE=$rewrite "$check" "$script" "$config_dir" "$scratch/out" "${identity[@]}" 2>&1)
  rc=$?
  if [ "$rc" != "$want" ]; then
    echo "$name: the check ended with $rc, expected $want; it said: $said"
    fail=1
  fi
done
rm -rf "$scratch"
exit $fail

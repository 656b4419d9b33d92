#!/usr/bin/env bash
# Compiles the Windows resource script with windres and checks what landed in the object:
# icon group 32512 with six images, the version block with its texts, the manifest.
# The texts are the program's identity as the build names it, given by the build.
# usage: check_rc.sh <script> <config-dir> <output-dir> <product name> <version> <maker> <year>
set -euo pipefail
script=$(realpath "$1")
config_dir=$2
out=$3/pelvan.res.o
product=$4
version=$5
maker=$6
year=$7
mkdir -p "$3"
rm -f "$out"
windres=x86_64-w64-mingw32-windres
# The host's C preprocessor: the script includes no Windows header. The script names the icon
# and the manifest relative to the configuration folder, so it compiles from there.
(cd "$config_dir" && "$windres" --preprocessor=cpp --preprocessor-arg=-P -O coff -i "$script" -o "$out")
[ -s "$out" ] || { echo "windres wrote no object"; exit 1; }

# Both sides are compared with runs of white space as one space and none next to punctuation,
# so that how windres spaces and breaks its listing does not decide the outcome.
spaced() {
  sed -E 's/[[:space:]]+/ /g; s/^ //; s/ ?([^[:alnum:]_ ]) ?/\1/g'
}
listing=$("$windres" -J coff -O rc -i "$out" | spaced)
flat=$(tr '\n' ' ' <<<"$listing" | spaced)
fail=0
expect() {
  grep -qF -- "$(spaced <<<"$1")" <<<"$flat" || { echo "missing in the compiled resources: $1"; fail=1; }
}
expect '32512 14 /* RT_GROUP_ICON */'
expect '0, 1, 6,	 /* Has 6 elements.  */'
expect '1 VERSIONINFO'
IFS=. read -r major minor patch <<<"$version"
expect "FILEVERSION $major, $minor, $patch, 0"
expect "PRODUCTVERSION $major, $minor, $patch, 0"
expect 'FILEFLAGSMASK 0x3f'
expect 'FILEOS 0x40004'
expect 'FILETYPE 0x1'
expect 'BLOCK "000004b0"'
expect "VALUE \"CompanyName\", \"$maker\""
expect "VALUE \"FileDescription\", \"$product\""
expect "VALUE \"FileVersion\", \"$version\""
# windres lists the copyright sign, the one text outside ASCII, as a wide string in octal.
expect "VALUE \"LegalCopyright\", L\"\\251 $year $maker\""
expect "VALUE \"ProductName\", \"$product\""
expect "VALUE \"ProductVersion\", \"$version\""
expect 'VALUE "Translation", 0x0, 1200'
expect '1 24 /* RT_MANIFEST */'
expect 'name=""Microsoft.Windows.Common-Controls""'
expect 'version=""6.0.0.0""'
expect 'publicKeyToken=""6595b64144ccf1df""'
expect 'LANGUAGE 9, 1'
# Any other language block would mean a resource outside 1033.
if grep -q '^LANGUAGE' <<<"$listing" && grep '^LANGUAGE' <<<"$listing" | grep -vqF 'LANGUAGE 9,1'; then
  echo "a resource is not in language 1033"
  fail=1
fi
exit $fail

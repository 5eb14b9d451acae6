#!/usr/bin/env bash
# The installed suite: the file list that "cmake --install" makes, the man
# pages (lint, and each program's usage text against its SYNOPSIS), and
# BRANTOLE run from the installed bin/ with a bare PATH, which must find the
# interpreter beside it and the lister in libexec.
# Arguments: the build directory, the source directory.
set -uo pipefail
build=$1
source=$2
export LC_ALL=C.UTF-8 TZ=UTC
skip=77

if ! command -v mandoc >/dev/null; then
  echo "SKIP: mandoc is not installed (apt-get install mandoc)"
  exit $skip
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"

expected='bin/brantole
bin/cmdinterp
bin/maldrek
bin/sorvelin
libexec/dos_batch_tools/pkunzip
share/doc/dos-batch-tools/LICENSE
share/doc/dos-batch-tools/README.md
share/man/man1/brantole.1
share/man/man1/cmdinterp.1
share/man/man1/maldrek.1
share/man/man1/pkunzip.1
share/man/man1/sorvelin.1'
actual=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
[ "$actual" = "$expected" ] || fail "installed files:"$'\n'"$actual"

for program in brantole maldrek sorvelin cmdinterp pkunzip; do
  page=$source/docs/man/$program.1
  lint=$(mandoc -T lint -W warning "$page" 2>&1) || fail "mandoc -T lint $program.1: $lint"
  [ -z "$lint" ] || fail "mandoc -T lint $program.1: $lint"
  if command -v groff >/dev/null; then
    warnings=$(groff -man -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || fail "groff warnings for $program.1: $warnings"
  fi

  binary=$prefix/bin/$program
  [ -x "$binary" ] || binary=$prefix/libexec/dos_batch_tools/$program
  for tail in '/?' '--help'; do
    usage=$(cd "$scratch" && "$binary" "$tail")
    rc=$?
    [ $rc -eq 0 ] || fail "$program $tail: exit code $rc"
    [[ "$usage" == *$'\r'* ]] || fail "$program $tail: lines do not end with CR LF"
    # The usage lines up to the first that is no synopsis line, without
    # "Usage: " or the blanks that stand in its place.
    got=$(printf '%s\n' "$usage" | tr -d '\r' |
          awk 'NR == 1 { sub(/^Usage: /, ""); print; next }
               /^       / { sub(/^ +/, ""); print; next } { exit }')
    # Without the overstrikes that make bold and underlined letters.
    want=$(mandoc -T ascii -O width=200 "$page" | sed 's/.\x08//g' |
           awk '/^SYNOPSIS/ { on = 1; next } /^[A-Z]/ { on = 0 }
                on && NF { sub(/^ +/, ""); print }')
    [ "$got" = "$want" ] ||
      fail "$program $tail: usage \"$got\" is not the SYNOPSIS \"$want\""
    # Every exit code that the man page tabulates is in the usage text's
    # "Exit code" sentence.
    codes=$(awk '/^\.SH/ { on = ($2 == "EXIT") } on && /^\.TP/ { getline; print $2 }' "$page")
    sentence=$(printf '%s\n' "$usage" | tr -d '\r' | sed -n '/^Exit code/,$p' | tr '\n' ' ')
    for code in $codes; do
      [[ " $sentence" =~ [^0-9]$code[^0-9] ]] ||
        fail "$program $tail: exit code $code of the man page is not in the usage text"
    done
    printf '%s\n' "$usage" | grep -q "See $program(1)\." ||
      fail "$program $tail: the usage text does not name $program(1)"
  done
done
[ -e "$scratch/SORVELIN.BAT" ] && fail "sorvelin --help wrote SORVELIN.BAT"

# The installed tools alone, as a user's shell runs them.
work=$scratch/work
mkdir "$work"
cp "$source/examples/SAMPLE.ZIP" "$work/sample.zip"
run() {
  (cd "$work" && env -i PATH=/usr/bin:/bin "$@")
}
run "$prefix/bin/brantole" SAMPLE.ZIP README > "$scratch/out" 2> "$scratch/err"
rc=$?
[ $rc -eq 1 ] || fail "installed brantole SAMPLE.ZIP README: exit code $rc, $(cat "$scratch/out" "$scratch/err")"
run "$prefix/bin/brantole" NOSUCH.ZIP README > "$scratch/out" 2> "$scratch/err"
rc=$?
[ $rc -eq 0 ] || fail "installed brantole NOSUCH.ZIP README: exit code $rc"
grep -q "Archive not found: NOSUCH.ZIP" "$scratch/err" ||
  fail "the lister's message did not reach standard error: $(cat "$scratch/out" "$scratch/err")"
[ -z "$(ls "$work" | grep -v '^sample.zip$')" ] || fail "files left: $(ls "$work")"

# A batch file finds the installed tools beside the interpreter, without PATH.
printf '@ECHO OFF\r\nSORVELIN %%1\r\nCALL SORVELIN.BAT\r\nECHO %%TESTFILE%%\r\nBRANTOLE SAMPLE.ZIP README\r\n' > "$work/EXAMPLE.BAT"
run "$prefix/bin/cmdinterp" EXAMPLE.BAT 'C:\DATA\REPORT.TXT' > "$scratch/out" 2> "$scratch/err"
rc=$?
[ $rc -eq 1 ] || fail "installed cmdinterp EXAMPLE.BAT: exit code $rc, $(cat "$scratch/out" "$scratch/err")"
[ "$(cat "$scratch/out")" = $'REPORT.TXT\r' ] || fail "installed cmdinterp EXAMPLE.BAT printed: $(cat "$scratch/out")"
rm -f "$work/EXAMPLE.BAT" "$work/SORVELIN.BAT"

[ $failures -eq 0 ] && echo "installed suite checked"
exit $((failures > 0))

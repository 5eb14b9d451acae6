#!/usr/bin/env bash
# The Windows release as a user gets it: "cpack -G ZIP" on the Windows build
# makes one zip holding one folder; unpacked, its programs run under Wine
# with nothing else installed, and the README's batch example, run twice in
# one folder from the unpacked README.txt, answers the same both times.
# Arguments: the build directory, the source directory, the Wine prefix.
set -uo pipefail
build=$1
source=$2
export WINEPREFIX=$3 WINEDEBUG=-all LC_ALL=C.UTF-8 TZ=UTC

for tool in cpack unzip wine; do
  if ! command -v $tool >/dev/null; then
    echo "SKIP: $tool is not installed (CMake's cpack makes the zip, unzip unpacks it, Wine runs it)"
    exit 77
  fi
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
folder=dos-batch-tools-$version-win64
cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$scratch/out" \
  > "$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log"; exit 1; }
zip=$scratch/out/$folder.zip
[ -f "$zip" ] || { ls "$scratch/out"; echo "FAIL: no $folder.zip"; exit 1; }

# One folder, the five programs and the two texts, nothing else.
expected="$folder/LICENSE.txt
$folder/PKUNZIP.EXE
$folder/README.txt
$folder/brantole.exe
$folder/cmdinterp.exe
$folder/maldrek.exe
$folder/sorvelin.exe"
files=$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)
[ "$files" = "$expected" ] || fail "the zip holds:"$'\n'"$files"
unzip -Z1 "$zip" | grep -v "^$folder/" && fail "entries outside $folder/"
echo "$(basename "$zip"): $(stat -c %s "$zip") bytes"
unzip -l "$zip"

unzip -q "$zip" -d "$scratch/unpacked" || fail "unzip"
suite=$scratch/unpacked/$folder
for program in "$suite"/*.exe "$suite"/*.EXE; do
  size=$(stat -c %s "$program")
  [ "$size" -le $((1536 * 1024)) ] || fail "$(basename "$program") is $size bytes"
  # Stripped: no symbol table, no debug sections.
  if command -v x86_64-w64-mingw32-objdump >/dev/null; then
    x86_64-w64-mingw32-objdump -h "$program" | grep -q '\.debug_' &&
      fail "$(basename "$program") keeps debug sections"
    # Nothing to install beside it: Windows' own libraries only.
    dlls=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\tDLL Name: //p' |
           tr 'A-Z' 'a-z' | grep -v -x -e kernel32.dll -e msvcrt.dll)
    [ -z "$dlls" ] || fail "$(basename "$program") needs $dlls"
  fi
done

for text in README.txt LICENSE.txt; do
  # Every line ends with CR LF.
  if grep -q $'[^\r]$' "$suite/$text" || [ -n "$(tail -c 1 "$suite/$text" | tr -d '\n')" ]; then
    fail "$text has lines without CR LF"
  fi
done
grep -q '^### Installing on Windows' "$suite/README.txt" || fail "README.txt lacks its installing part"
grep -q '^## Building for Windows' "$suite/README.txt" && fail "README.txt holds the build part"

# Wine's Z: drive is the root of the host's file system.
winpath() { printf 'Z:%s' "$(printf '%s' "$1" | tr '/' '\\')"; }
run() {
  sh "$source/tests/support/wine_run.sh" "$@" 2>"$scratch/wine.err" | tr -d '\r'
}

# Every usage text ends by pointing at the README that came with it.
for program in sorvelin brantole maldrek cmdinterp PKUNZIP; do
  last=$(run "$suite/$program.exe" /? | tail -n 1)
  [ "$last" = "See README.txt beside this program." ] ||
    fail "$program /? ends with: $last"
done

# The README's batch example, as README.txt gives it.
work=$scratch/work
mkdir "$work"
sed -n '/^```bat/,/^```/p' "$suite/README.txt" | sed '1d;$d' > "$work/CHECK.BAT"
grep -q 'SORVELIN.EXE %1' "$work/CHECK.BAT" || fail "no batch example in README.txt"
cp "$source/examples/SAMPLE.ZIP" "$work/SAMPLE.ZIP"
want=$'SAMPLE.ZIP\nSAMPLE.ZIP holds a README'
for round in 1 2; do
  got=$(cd "$work" && WINEPATH=$(winpath "$suite") run cmd.exe /C CHECK.BAT "$(winpath "$work")\\SAMPLE.ZIP")
  [ "$got" = "$want" ] || { cat "$scratch/wine.err"; fail "round $round printed: $got"; }
done
# The batch file's own scratch is gone; what SORVELIN wrote stays.
left=$(ls "$work" | LC_ALL=C sort | tr '\n' ' ')
[ "$left" = "CHECK.BAT SAMPLE.ZIP SORVELIN.BAT " ] || fail "left in the folder: $left"

[ $failures -eq 0 ] && echo "$(basename "$zip") checked"
exit $((failures > 0))

#!/usr/bin/env bash
# The DOSBox harness itself: a batch file's screen read back, errorlevels
# read with the ladder, files left by a DOS program, a time-out where a
# prompt waits for a key, and a failure where the lines do not all run.
#
#   bash harness_test.sh RUN-DOSBOX HARNESS-DIR
set -uo pipefail
run_dosbox=$1
tools=$2
if ! command -v dosbox >/dev/null 2>&1; then
  echo "dosbox is not installed (Debian package dosbox)"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_file() {  # expect_file NAME CONTENT (CONTENT without the line end)
  local got
  got=$(tr -d '\r' <"$scratch/$1" 2>/dev/null) || { fail "$1 missing"; return; }
  [ "$got" = "$2" ] || fail "$1 holds '$got', expected '$2'"
}

# The screen: every row as shown, trailing blanks cut, nothing after the
# last text; each row ends in CR LF as DOS writes it.
printf 'ECHO first line\r\nECHO   indented  \r\nECHO.\r\nECHO third\r\n' \
  >"$scratch/RUN.BAT"
screen=$("$run_dosbox" -t 30 "$tools" "$scratch") || fail "run exit $?"
expected=$(printf 'first line\r\n  indented\r\n\r\nthird\r')
[ "$screen" = "$expected" ] || fail "screen: $(printf %s "$screen" | od -c | head)"

# Errorlevels across the range, 256 wrapping to 0, and one left by a
# program that failed; a CALLed batch file does not change it.
{
  for n in 0 1 42 254 255 256; do
    printf 'RETURN %s\r\nCALL ELEVEL EL%s.TXT\r\n' "$n" "$n"
  done
  printf 'SCREEN Q:\\NO\\SUCH.TXT\r\nCALL EMPTY\r\nCALL ELEVEL BAD.TXT\r\n'
  printf 'ECHO shown before\r\nSCREEN MINE.TXT\r\nCALL ELEVEL GOOD.TXT\r\n'
} >"$scratch/RUN.BAT"
printf 'REM nothing\r\n' >"$scratch/EMPTY.BAT"
"$run_dosbox" -t 30 "$tools" "$scratch" >/dev/null || fail "ladder run exit $?"
for n in 0 1 42 254 255; do expect_file "EL$n.TXT" "[$n]"; done
expect_file EL256.TXT "[0]"
expect_file BAD.TXT "[1]"
expect_file GOOD.TXT "[0]"
grep -q 'shown before' "$scratch/MINE.TXT" 2>/dev/null ||
  fail "SCREEN did not write the screen into the file named"

# PICK keeps the lines that hold its text, each as it came, and only those;
# SHOWENV writes the one variable it is asked for, nothing for one unset.
printf 'apple\r\nBanana\r\ncherry\nan\r\n' >"$scratch/IN.TXT"
printf 'PICK an < IN.TXT > PICKED.TXT\r\nPICK zz < IN.TXT > NONE.TXT\r\n' \
  >"$scratch/RUN.BAT"
printf 'SET XY=one two\r\nSET X=1\r\nSHOWENV X > ENV.TXT\r\n' >>"$scratch/RUN.BAT"
printf 'SHOWENV NOSUCH > NOENV.TXT\r\n' >>"$scratch/RUN.BAT"
"$run_dosbox" -t 30 "$tools" "$scratch" >/dev/null || fail "pick run exit $?"
[ "$(od -c <"$scratch/PICKED.TXT" 2>/dev/null)" = \
  "$(printf 'Banana\r\nan\r\n' | od -c)" ] || fail "PICK kept the wrong lines"
[ -f "$scratch/NONE.TXT" ] && [ ! -s "$scratch/NONE.TXT" ] ||
  fail "PICK kept a line without its text"
[ "$(od -c <"$scratch/ENV.TXT" 2>/dev/null)" = "$(printf 'X=1\r\n' | od -c)" ] ||
  fail "SHOWENV wrote $(od -c <"$scratch/ENV.TXT" 2>/dev/null)"
[ -f "$scratch/NOENV.TXT" ] && [ ! -s "$scratch/NOENV.TXT" ] ||
  fail "SHOWENV wrote a variable that is not set"

# Lines given on the command line instead of RUN.BAT, and another mount.
mkdir "$scratch/bin"
printf 'ECHO from d> C:\\FROMD.TXT\r\n' >"$scratch/bin/FROMD.BAT"
"$run_dosbox" -t 30 -d "D=$scratch/bin" -p 'D:\' "$tools" "$scratch" \
  "CALL FROMD" >/dev/null || fail "mount run exit $?"
expect_file FROMD.TXT "from d"

# A prompt that waits for a key with the console as input: the time runs
# out, and the run says so.
printf 'PAUSE\r\n' >"$scratch/RUN.BAT"
"$run_dosbox" -t 4 "$tools" "$scratch" >/dev/null 2>&1
status=$?
[ $status -eq 124 ] || fail "a waiting prompt ended with $status, not 124"

# A line that ends DOSBox before the rest ran is a failure.
printf 'EXIT\r\n' >"$scratch/RUN.BAT"
"$run_dosbox" -t 30 "$tools" "$scratch" >/dev/null 2>&1
status=$?
[ $status -eq 1 ] || fail "an early EXIT ended with $status, not 1"

if [ $failures -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "DOSBox harness: all passed"

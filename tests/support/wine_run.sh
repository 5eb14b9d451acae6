#!/bin/sh
# Runs a Windows program under Wine, as the tests run every one:
#
#   sh wine_run.sh PROGRAM.EXE [ARGUMENT...]
#
# - Without address space randomisation where the system allows it: Wine
#   maps its shared user data at a fixed address, and a start where
#   randomisation put something else there fails at once with "failed to
#   map the shared user data" (a few starts in a thousand under load).
# - Its output goes through files that are then copied to this script's own.
#   A child of a killed program can hang at its start under Wine and outlive
#   the program; it then holds those files instead of the caller's pipe, so
#   a caller that reads to the end (ctest) sees the end when the program
#   ends.
machine=$(uname -m)
if setarch "$machine" -R true 2>/dev/null; then
  set -- setarch "$machine" -R wine "$@"
else
  set -- wine "$@"
fi
out=$(mktemp) || exit 1
err=$(mktemp) || { rm -f "$out"; exit 1; }
"$@" >"$out" 2>"$err"
status=$?
cat "$out"
cat "$err" >&2
rm -f "$out" "$err"
exit $status

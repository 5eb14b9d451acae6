#!/usr/bin/env bash
# MALDREK sweeping 200 archives dated 1990 into a destination on a small
# tmpfs that fills up during the sweep: every archive must stay whole in the
# source or in the destination, and the exit code must be the number moved.
# Mounting the tmpfs needs root; where it cannot be mounted the script ends
# with 77, which ctest counts as skipped.
#
#   full_destination_test.sh MALDREK CMDINTERP
set -u

maldrek=$1
cmdinterp=$2
archives=200
skipped=77

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: mounting a tmpfs needs root"
  exit "$skipped"
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/full-destination.XXXXXX") || exit 1
mounted=""
cleanup() {
  [ -n "$mounted" ] && umount "$mounted" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

# The programs side by side, as installed.
mkdir -p "$root/bin" "$root/src" "$root/dst"
cp "$maldrek" "$root/bin/maldrek" && cp "$cmdinterp" "$root/bin/cmdinterp" ||
  fail "cannot copy the programs"

# Distinct archives of 1 to 4 KiB.
for ((i = 0; i < archives; i++)); do
  name=$(printf 'A%03d.ZIP' "$i")
  { printf 'archive %d\n' "$i"
    head -c $(( 1024 + RANDOM % 3072 )) /dev/urandom; } >"$root/src/$name"
done
touch -d '1990-06-15 12:00' "$root/src"/*.ZIP
(cd "$root/src" && sha256sum -- *.ZIP) >"$root/sums" ||
  fail "cannot take the checksums"

if ! mount -t tmpfs -o size=96k tmpfs "$root/dst" 2>/dev/null; then
  echo "SKIP: a tmpfs cannot be mounted here"
  exit "$skipped"
fi
mounted="$root/dst"

(cd "$root" && timeout 120 "$root/bin/maldrek" src 1995 dst >"$root/out" 2>&1)
code=$?

for dir in src dst; do
  (cd "$root/$dir" && sha256sum -- *.ZIP 2>/dev/null)
done >"$root/found"
missing=$(awk 'NR == FNR { whole[$1 " " $2] = 1; next }
               !(($1 " " $2) in whole) { print $2 }' "$root/found" "$root/sums")
[ -z "$missing" ] ||
  fail "whole neither in the source nor in the destination:" $missing

left=$(find "$root/src" -maxdepth 1 -iname '*.zip' | wc -l)
moved=$(( archives - left ))
[ "$left" -gt 0 ] || fail "the disk never filled"
[ "$code" -eq $(( moved % 256 )) ] || fail "exit $code after moving $moved"
echo "$moved moved, $left kept whole in the source, exit $code"

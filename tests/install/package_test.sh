#!/usr/bin/env bash
# The Debian package that CPack makes: its file list, and BRANTOLE run from
# the package's files unpacked into a scratch root.
# Arguments: the build directory, the source directory.
set -uo pipefail
build=$1
source=$2
export LC_ALL=C.UTF-8 TZ=UTC

for tool in cpack dpkg-deb; do
  if ! command -v $tool >/dev/null; then
    echo "SKIP: $tool is not installed (Debian's dpkg and CMake's cpack make the package)"
    exit 77
  fi
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" \
  > "$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log"; exit 1; }
package=$(ls "$scratch"/out/*.deb 2>/dev/null)
[ -f "$package" ] || { cat "$scratch/cpack.log"; echo "FAIL: no package"; exit 1; }

expected='./usr/bin/brantole
./usr/bin/cmdinterp
./usr/bin/maldrek
./usr/bin/sorvelin
./usr/libexec/dos_batch_tools/pkunzip
./usr/share/doc/dos-batch-tools/LICENSE
./usr/share/doc/dos-batch-tools/README.md
./usr/share/man/man1/brantole.1
./usr/share/man/man1/cmdinterp.1
./usr/share/man/man1/maldrek.1
./usr/share/man/man1/pkunzip.1
./usr/share/man/man1/sorvelin.1'
files=$(dpkg-deb -c "$package" | awk '$1 !~ /^d/ { print $6 }' | sort)
[ "$files" = "$expected" ] || fail "the package holds:"$'\n'"$files"
[ "$(dpkg-deb -f "$package" Package)" = dos-batch-tools ] ||
  fail "package name $(dpkg-deb -f "$package" Package)"

root=$scratch/root
dpkg-deb -x "$package" "$root" || fail "dpkg-deb -x"
work=$scratch/work
mkdir "$work"
cp "$source/examples/SAMPLE.ZIP" "$work/sample.zip"
(cd "$work" && env -i PATH=/usr/bin:/bin "$root/usr/bin/brantole" SAMPLE.ZIP INDEX)
rc=$?
[ $rc -eq 1 ] || fail "brantole from the package: exit code $rc"

[ $failures -eq 0 ] && echo "package $(basename "$package") checked"
exit $((failures > 0))

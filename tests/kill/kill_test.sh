#!/usr/bin/env bash
# MALDREK killed at random moments. 200 archives dated 1990 are swept from
# a source directory to a destination; the sweep is killed (SIGKILL, whole
# process group) after a random delay, again and again, each run taking up
# what the last kill left. After every kill each archive must be byte for
# byte in the source or in the destination, and a rerun without a kill must
# finish the sweep: every archive in the destination, none in the source,
# and its exit code the number it moved.
# full_destination_test.sh fills up a destination instead.
#
#   kill_test.sh MALDREK CMDINTERP [KILLS]
# KILL_TEST_SEED sets the first seed; each kill prints its own.
set -u

maldrek=$1
cmdinterp=$2
kills=${3:-50}
archives=200
base_seed=${KILL_TEST_SEED:-$(( $(date +%s) % 100000 ))}

root=$(mktemp -d "${TMPDIR:-/tmp}/kill-test.XXXXXX") || exit 1
trap 'rm -rf "$root"' EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

# The programs side by side, as installed: MALDREK finds the interpreter
# beside itself.
mkdir -p "$root/bin" "$root/originals"
cp "$maldrek" "$root/bin/maldrek" && cp "$cmdinterp" "$root/bin/cmdinterp" ||
  fail "cannot copy the programs"

# Distinct archives of 1 to 4 KiB.
RANDOM=$base_seed
for ((i = 0; i < archives; i++)); do
  name=$(printf 'A%03d.ZIP' "$i")
  { printf 'archive %d\n' "$i"
    head -c $(( 1024 + RANDOM % 3072 )) /dev/urandom; } >"$root/originals/$name"
done
touch -d '1990-06-15 12:00' "$root/originals"/*.ZIP
(cd "$root/originals" && sha256sum -- *.ZIP) >"$root/sums" ||
  fail "cannot take the checksums"

fresh_sweep() {
  rm -rf "$root/src" "$root/dst"
  mkdir "$root/dst"
  cp -rp "$root/originals" "$root/src"
}

# Every archive whole in one of the directories named (under $root).
check_whole() {
  local where=$1 dir missing
  shift
  for dir in "$@"; do
    (cd "$root/$dir" && sha256sum -- *.ZIP 2>/dev/null)
  done >"$root/found"
  missing=$(awk 'NR == FNR { whole[$1 " " $2] = 1; next }
                 !(($1 " " $2) in whole) { print $2 }' "$root/found" "$root/sums")
  [ -z "$missing" ] ||
    fail "$where: whole neither in the source nor in the destination:" $missing
}

count_zip() { find "$root/$1" -maxdepth 1 -iname '*.zip' | wc -l; }

# Nothing in the destination but the archives: no copy cut short, no file of
# the interpreter's own.
check_no_strays() {
  local where=$1 strays
  strays=$(cd "$root/dst" && find . -mindepth 1 -maxdepth 1 ! -name 'A[0-9][0-9][0-9].ZIP' -printf '%f ')
  [ -z "$strays" ] || fail "$where: files left in the destination: $strays"
}

# Runs the sweep in its own process group; sets sweep_pid.
start_sweep() {
  (cd "$root" && exec setsid "$root/bin/maldrek" "$1" 1995 "$2" \
     >"$root/out" 2>&1) &
  sweep_pid=$!
}

# Waits until no process of the killed sweep's group is alive: SIGKILL ends
# the interpreter child after its parent has been reaped, and until it has
# ended it still holds the copy it was writing.
wait_for_group() {
  local tries
  for ((tries = 0; tries < 500; tries++)); do
    ps -eo pgid=,stat= | awk -v g="$1" '$1 == g && $2 !~ /^Z/ { alive = 1 }
                                        END { exit !alive }' || return 0
    sleep 0.02
  done
  fail "the killed sweep's processes are still alive after 10 s"
}

# A sweep without a kill; its exit code must be what it moved.
rerun_to_the_end() {
  local where=$1 before code
  before=$(count_zip src)
  (cd "$root" && timeout 120 "$root/bin/maldrek" src 1995 dst >"$root/out" 2>&1)
  code=$?
  [ "$code" -eq $(( before % 256 )) ] ||
    fail "$where: the rerun exited $code after moving $before: $(head -c 300 "$root/out")"
  [ "$(count_zip src)" -eq 0 ] || fail "$where: the rerun left archives in the source"
  check_whole "$where, after the rerun" dst
  check_no_strays "$where, after the rerun"
}

# One whole sweep, timed, tells how long the kills may wait.
fresh_sweep
start_ms=$(date +%s%3N)
(cd "$root" && timeout 120 "$root/bin/maldrek" src 1995 dst >"$root/out" 2>&1)
code=$?
sweep_ms=$(( $(date +%s%3N) - start_ms ))
[ "$code" -eq $(( archives % 256 )) ] || fail "the first sweep exited $code"
[ "$(count_zip src)" -eq 0 ] || fail "the first sweep left archives in the source"
check_whole "the first sweep" dst
[ "$sweep_ms" -gt 0 ] || sweep_ms=1
echo "a whole sweep of $archives archives takes $sweep_ms ms; first seed $base_seed"

# Rounds of kills: each round starts a fresh sweep and kills it, then kills
# the run that picks up from what the kill left, and so on, up to
# kills_per_round times or until the source is empty; a rerun without a kill
# then finishes the round. Each delay falls within the time the archives
# still in the source would take, so the kills land all over the sweep.
kills_per_round=10
k=0
while [ "$k" -lt "$kills" ]; do
  fresh_sweep
  for ((r = 0; r < kills_per_round && k < kills; r++)); do
    left=$(count_zip src)
    [ "$left" -gt 0 ] || break
    k=$(( k + 1 ))
    seed=$(( base_seed + k ))
    RANDOM=$seed
    delay_ms=$(( (RANDOM * 32768 + RANDOM) % (sweep_ms * left / archives + 1) ))
    start_sweep src dst
    sleep "$(printf '%d.%03d' $(( delay_ms / 1000 )) $(( delay_ms % 1000 )))"
    kill -KILL -- "-$sweep_pid" 2>/dev/null
    wait "$sweep_pid" 2>/dev/null
    wait_for_group "$sweep_pid"
    echo "kill $k: seed $seed, after $delay_ms ms:" \
         "$(count_zip src) in the source, $(count_zip dst) in the destination"
    check_whole "kill $k (seed $seed)" src dst
    # The copy is written unnamed, so a kill leaves nothing to clear up.
    [ -n "${DOSHOST_WITHOUT:-}" ] || check_no_strays "kill $k (seed $seed)"
  done
  rerun_to_the_end "the rerun after kill $k (seed $seed)"
done
echo "$kills kills, every archive whole after each"

# Where the file system has no unnamed files, the copy has a temporary name
# that a kill leaves behind; the next run into the destination removes it.
if [ -z "${DOSHOST_WITHOUT:-}" ]; then
  export DOSHOST_WITHOUT=unnamed,noreplace,exchange,copyrange
  fallback_kills=$(( kills / 5 + 1 ))
  fresh_sweep
  for ((f = 1; f <= fallback_kills; f++)); do
    left=$(count_zip src)
    [ "$left" -gt 0 ] || break
    seed=$(( base_seed + 1000 + f ))
    RANDOM=$seed
    delay_ms=$(( (RANDOM * 32768 + RANDOM) % (sweep_ms * left / archives + 1) ))
    start_sweep src dst
    sleep "$(printf '%d.%03d' $(( delay_ms / 1000 )) $(( delay_ms % 1000 )))"
    kill -KILL -- "-$sweep_pid" 2>/dev/null
    wait "$sweep_pid" 2>/dev/null
    wait_for_group "$sweep_pid"
    check_whole "fallback kill $f (seed $seed)" src dst
  done
  # A kill between a copy's two names leaves its temporary one, hidden from
  # every listing; the next copy into the destination removes it. So that
  # the rerun makes one whatever the kills left, one more archive waits.
  cp -p "$root/originals/A000.ZIP" "$root/src/A999.ZIP"
  rerun_to_the_end "the rerun after the fallback kills"
  unset DOSHOST_WITHOUT
  echo "$fallback_kills kills without the file system's fast paths, nothing left behind"
fi

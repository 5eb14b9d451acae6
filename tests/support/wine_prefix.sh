#!/bin/sh
# One Wine prefix that the tests share, and its server.
#
#   sh wine_prefix.sh boot PREFIX   makes the prefix, or brings it up to
#                                   date; ends with no server left running
#   sh wine_prefix.sh start PREFIX  boots it and keeps one server running,
#                                   Wine's services up, until "stop"
#   sh wine_prefix.sh stop PREFIX   stops that server and whatever runs in it
#
# Ends with 77 (a skip to ctest) when Wine is not installed. Several boots
# at once take turns, so that no two make one prefix at the same time.
set -u
command=${1:-}
prefix=${2:-}
case $command in
  boot|start|stop) ;;
  *) echo "usage: sh wine_prefix.sh boot|start|stop PREFIX" >&2; exit 2 ;;
esac
case $prefix in
  '') echo "usage: sh wine_prefix.sh boot|start|stop PREFIX" >&2; exit 2 ;;
  /*) ;;
  *) prefix=$(pwd)/$prefix ;;  # Wine takes an absolute prefix only
esac
if ! command -v wine >/dev/null 2>&1 || ! command -v wineserver >/dev/null 2>&1
then
  echo "SKIP: Wine is not installed (packages wine, wine64)"
  exit 77
fi

WINEPREFIX=$prefix
# A 64-bit prefix without Mono and Gecko, which it would offer to download.
WINEARCH=win64
WINEDLLOVERRIDES='mscoree,mshtml='
WINEDEBUG=-all
export WINEPREFIX WINEARCH WINEDLLOVERRIDES WINEDEBUG

# A server of this prefix that is still up (a lingering one of an earlier
# run, or one left by a run that was killed) would make a new persistent
# server fail to start: it is stopped and waited for.
stop_server() {
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
}

# Wine maps its shared user data at a fixed address: a start where address
# space randomisation put something else there fails at once. Without
# randomisation, where the system allows it, it cannot (as wine_run.sh).
machine=$(uname -m)
fixed_layout() {
  if setarch "$machine" -R true 2>/dev/null; then
    setarch "$machine" -R "$@"
  else
    "$@"
  fi
}

boot() {
  mkdir -p "$(dirname "$prefix")" || exit 1
  (
    flock 9 || exit 1
    stop_server
    fixed_layout wineboot </dev/null >/dev/null 2>&1
    status=$?
    wineserver -w >/dev/null 2>&1
    if [ $status -ne 0 ] || [ ! -f "$prefix/system.reg" ]; then
      echo "wineboot could not make the prefix $prefix (status $status)"
      exit 1
    fi
  ) 9>"$prefix.lock"
}

case $command in
  boot)
    boot
    ;;
  start)
    boot || exit 1
    stop_server
    if ! wineserver -p >/dev/null 2>&1; then
      echo "the wine server of $prefix did not start"
      exit 1
    fi
    # Programs started while Wine's own services come up can hang: the
    # services are brought up before any test runs.
    if ! fixed_layout wineboot </dev/null >/dev/null 2>&1; then
      echo "Wine's services did not come up in $prefix"
      stop_server
      exit 1
    fi
    ;;
  stop)
    stop_server
    ;;
esac
exit 0

#!/usr/bin/env bash
# The Wine prefix that farm tasks use on one node, one per node and user, ready before a task
# needs it and served by a wineserver that lives outside the jobs.
#
#   wine_node.sh up [NODE]     make the prefix (once) and start its wineserver; prints the prefix
#   wine_node.sh down [NODE...] stop the wineserver of each
#   wine_node.sh env [NODE]    print the prefix only
#
# NODE defaults to the Slurm node name of the task, or this machine's short name. The prefixes lie
# under ORVANTI_FARM_WINE_ROOT, by default a folder of the user's in TMPDIR (local to each node).
#
# A task must not take turns with the other tasks on its node: the lock is held only while the
# prefix is made, and a task finding it ready only checks that a wineserver runs. That server is
# started by setsid, detached from the task that started it, and persists, so that a task ending
# never takes down the server of a task still running.
set -euo pipefail

action=${1:-}
node=${2:-${SLURMD_NODENAME:-$(hostname -s)}}
root=${ORVANTI_FARM_WINE_ROOT:-${TMPDIR:-/tmp}/orvanti-farm-wine-$(id -u)}
prefix=$root/$node

export WINEARCH=win32
export WINEPREFIX=$prefix
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG="${WINEDEBUG:--all}"

# Returns at once when one is already running: wineserver then refuses to start a second. The
# lock's descriptor stays out of the long-lived processes, or it would be held as long as they run.
start_server() {
  setsid wineserver -p </dev/null >/dev/null 2>&1 8>&- || true
}

up() {
  mkdir -p "$root"
  if [ ! -f "$prefix/.orvanti-farm-ready" ]; then
    exec 8>"$prefix.lock"
    flock 8
    if [ ! -f "$prefix/.orvanti-farm-ready" ]; then
      mkdir -p "$prefix"
      start_server
      # Wine's services start once, here, with no pipes of a job's: a job's output would
      # otherwise stay open as long as they run.
      setsid wine cmd /c exit </dev/null >/dev/null 2>&1 8>&- || {
        echo "wine_node: cannot prepare the Wine prefix $prefix" >&2
        exit 4
      }
      touch "$prefix/.orvanti-farm-ready"
    fi
    exec 8>&-
  fi
  start_server
  echo "$prefix"
}

case "$action" in
  up) up ;;
  down)
    shift || true
    for node in "${@:-$node}"; do
      WINEPREFIX=$root/$node wineserver -k >/dev/null 2>&1 || true
    done
    ;;
  env) echo "$prefix" ;;
  *)
    echo "usage: wine_node.sh up|down|env [NODE]" >&2
    exit 2
    ;;
esac

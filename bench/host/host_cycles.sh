#!/usr/bin/env bash
# Host-cycle benchmark of the built LV2 module on one core: the cycle table
# with warm caches (p50/p99/max, late cycles, instances per core) and the
# largest instance counts that fit; the same table with the caches made cold
# between cycles (16 MiB written, as other work of the host would); memory
# per instance.
#   bench/host/host_cycles.sh [--build-dir DIR] [--cpu K] [--quick] [--rt] [--quality classic|high]
#                             [-- options for the cycle tables]
# --rt: also cycles paced in real time on a SCHED_FIFO thread, as a host's
#       audio thread runs (depends on what else the machine runs).
# --quality: every instance's Quality, in every table and the memory figures
#       (the plug-in's default otherwise).
set -euo pipefail
cd "$(dirname "$0")/../.."
build_dir=build
cpu=$(( $(nproc) - 1 ))
quick=""
rt=""
quality=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir="$2"; shift 2 ;;
    --cpu) cpu="$2"; shift 2 ;;
    --quick) quick=1; shift ;;
    --rt) rt=1; shift ;;
    --quality) [ $# -ge 2 ] || { echo "host_cycles: --quality takes classic or high" >&2; exit 2; }
               quality=(--quality "$2"); shift 2 ;;
    --) shift; break ;;
    *) echo "host_cycles: unknown option '$1'" >&2; exit 2 ;;
  esac
done
bench="$build_dir/bench/host/bench_host_cycles"
[ -x "$bench" ] || { echo "host_cycles: $bench is not built (cmake --build $build_dir)" >&2; exit 2; }
run() { taskset -c "$cpu" "$bench" "${quality[@]}" "$@"; echo; }
if [ -n "$quick" ]; then
  run --seconds 2 --repeat 1 "$@"
  run --seconds 2 --repeat 1 --evict 16384 "$@"
else
  run --repeat 3 --search "$@"
  run --repeat 3 --evict 16384 "$@"
fi
[ -n "$rt" ] && chrt -f 70 taskset -c "$cpu" "$bench" "${quality[@]}" --paced --repeat 2 "$@" && echo
run --memory --instances 16

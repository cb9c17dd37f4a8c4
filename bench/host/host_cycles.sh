#!/usr/bin/env bash
# Host-cycle benchmark of the built LV2 module on one core: the cycle table
# (p50/p99/max, late cycles, instances per core), the largest instance counts
# that fit, and memory per instance.
#   bench/host/host_cycles.sh [--build-dir DIR] [--cpu K] [--quick] [--rt] [-- extra options for the cycle table]
# --rt: cycles paced in real time on a SCHED_FIFO thread, as a host's audio thread runs.
set -euo pipefail
cd "$(dirname "$0")/../.."
build_dir=build
cpu=$(( $(nproc) - 1 ))
quick=""
rt=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir="$2"; shift 2 ;;
    --cpu) cpu="$2"; shift 2 ;;
    --quick) quick=1; shift ;;
    --rt) rt=(chrt -f 70); shift ;;
    --) shift; break ;;
    *) echo "host_cycles: unknown option '$1'" >&2; exit 2 ;;
  esac
done
bench="$build_dir/bench/host/bench_host_cycles"
[ -x "$bench" ] || { echo "host_cycles: $bench is not built (cmake --build $build_dir)" >&2; exit 2; }
pace=()
[ ${#rt[@]} -gt 0 ] && pace=(--paced)
if [ -n "$quick" ]; then
  "${rt[@]}" taskset -c "$cpu" "$bench" --seconds 2 --repeat 1 "${pace[@]}" "$@"
else
  "${rt[@]}" taskset -c "$cpu" "$bench" --repeat 3 --search "${pace[@]}" "$@"
fi
echo
taskset -c "$cpu" "$bench" --memory --instances 16

#!/usr/bin/env bash
# Each rendering quality against the data's own rate: prints the deviation
# tables (Markdown) and redraws docs/quality-rates.png and docs/diffuse-eq.png.
#   bench/render/quality_deviation.sh [--build-dir DIR] [--no-plots] [-- options of bench_quality_deviation]
# (bench_quality_deviation takes --hrtf DATA-FOLDER and --cost.)
set -euo pipefail
cd "$(dirname "$0")/../.."
build_dir=build
plots=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir="$2"; shift 2 ;;
    --no-plots) plots=""; shift ;;
    --) shift; break ;;
    *) echo "quality_deviation: unknown option '$1'" >&2; exit 2 ;;
  esac
done
[ -f "$build_dir/build.ninja" ] || cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" --target bench_quality_deviation >/dev/null
if [ -n "$plots" ]; then
  set -- --plot-rates docs/quality-rates.png --plot-eq docs/diffuse-eq.png "$@"
fi
"$build_dir/bench/render/bench_quality_deviation" "$@"

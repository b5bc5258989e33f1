#!/usr/bin/env bash
# Runs every reader's benchmark program, three repetitions each (the ratios use the medians),
# and prints the load before each, so that one command gives the whole table of
# bench/README.md. Usage: bench/readers.sh [BUILD_DIR]   (default build-bench)
set -euo pipefail
build=${1:-build-bench}
for name in PCXGraphic TargaSGIPPM CUTRLAAutodesk PSDGraphic PSPGraphic PNGGraphic TIFFGraphic; do
  program="$build/bench/bench-$name"
  [ -x "$program" ] || { echo "missing $program: build with -DKESTROVA_BENCH=ON first" >&2; exit 1; }
  echo "=== bench-$name   $(uptime)"
  "$program" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true --benchmark_color=false
done

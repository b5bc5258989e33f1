#!/usr/bin/env bash
# Runs every reader's benchmark program, five repetitions each (the ratios use the medians),
# and prints the load before each, so that one command gives the whole table of
# bench/README.md. The repetitions of a program's benchmarks run in a random order, so that
# ours, the peers and the memcpy floor alternate and see the same state of a shared machine
# rather than each its own stretch of it. Usage: bench/readers.sh [BUILD_DIR]   (default
# build-bench)
set -euo pipefail
build=${1:-build-bench}
for name in PCXGraphic TargaSGIPPM CUTRLAAutodesk PSDGraphic PSPGraphic PNGGraphic TIFFGraphic; do
  program="$build/bench/bench-$name"
  [ -x "$program" ] || { echo "missing $program: build with -DKESTROVA_BENCH=ON first" >&2; exit 1; }
  echo "=== bench-$name   $(uptime)"
  "$program" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_color=false
done

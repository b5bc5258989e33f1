#!/usr/bin/env bash
# The main job: builds, then shows kestrova-cli decoding the bundled sample frame.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
sample=demo/samples/Soldier\ 0000.pcx
./build/kestrova-cli info "$sample"
./build/kestrova-cli convert "$sample" build/sample.png
echo "wrote build/sample.png"

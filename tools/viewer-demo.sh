#!/usr/bin/env bash
# The main job: builds QuarrixClient.exe and the demo data, then runs the
# offline viewer under Wine 10 on the Direct3D 9Ex renderer, hidden, with a
# fixed step, and writes out/viewer.png and out/viewer.json.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash tools/setup.sh
tools/wine/qx-wine --prepare
cmake --preset win64 >/dev/null
cmake --build --preset win64 --target quarrix_client demo_data
mkdir -p out
tools/wine/qx-wine build/win64/app/QuarrixClient.exe \
    --data build/win64/demo_data --map melee --shape tank_1 \
    --renderer d3d9 --hidden --width 960 --height 720 --frames 3 --step-ms 40 \
    --static \
    --screenshot out/viewer.png --report out/viewer.json
echo "Screenshot: out/viewer.png"
echo "Report: out/viewer.json"

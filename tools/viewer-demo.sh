#!/usr/bin/env bash
# The offline viewer: builds QuarrixClient.exe and the demo data, then runs
# the viewer under Wine 10 on the Direct3D 9Ex renderer, hidden, with a fixed
# step, driving the tank for three seconds by tools/viewer-demo-input.txt with
# the chase camera behind it, and writes out/viewer.png, out/viewer.json and
# the movement trace out/viewer-trace.jsonl.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash tools/setup.sh
source tools/common.sh
wine_root_start
configure_preset win64
cmake --build --preset win64 --target quarrix_client demo_data
wine_root_wait
mkdir -p out
tools/wine/qx-wine build/win64/app/QuarrixClient.exe \
    --data build/win64/demo_data --map melee --shape tank_1 \
    --renderer d3d9 --hidden --width 960 --height 720 --frames 60 --step-ms 50 --local \
    --camera-mode 1 --input-script tools/viewer-demo-input.txt --trace out/viewer-trace.jsonl \
    --screenshot out/viewer.png --report out/viewer.json
echo "Screenshot: out/viewer.png"
echo "Report: out/viewer.json"
echo "Movement trace: out/viewer-trace.jsonl"

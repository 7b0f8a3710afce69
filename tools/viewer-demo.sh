#!/usr/bin/env bash
# The main job: builds QuarrixClient.exe and runs it under Wine 10.
# Until the offline viewer lands this shows the client's help text; the viewer
# run (a screenshot and a JSON report from the bundled demo data) replaces it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash tools/setup.sh
tools/wine/qx-wine --prepare
cmake --preset win64 >/dev/null
cmake --build --preset win64 --target quarrix_client
mkdir -p out
tools/wine/qx-wine build/win64/app/QuarrixClient.exe --help

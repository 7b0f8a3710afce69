#!/usr/bin/env bash
# A match a user can watch: builds QuarrixClient.exe, the test game server and
# the demo data, starts the server's match on the demo map with combat (two
# enemy tanks that fire at the client's tank) and runs the client against it
# under Wine 10 on the Direct3D 9Ex renderer with a hidden window, driven by
# the session script tools/match-demo-script.txt (team 1, a tank at the team's
# pad, the gun at the enemy ahead, a picture of the impacts, a drive, a
# picture, the state dump, quit). Writes out/match-fire.png, out/match.png,
# out/match.json and the trace out/match-trace.jsonl.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash tools/setup.sh
source tools/common.sh
wine_root_start
configure_preset win64
cmake --build --preset win64 --target match_demo
wine_root_wait
mkdir -p out
rm -f out/match.png out/match-fire.png out/match.json
tools/wine/qx-wine build/win64/tests/app/match_demo.exe \
    build/win64/demo_data tools/match-demo-script.txt out/match
grep -a "frames, " out/match/player/client.log | tail -n 1 | sed 's/^[^ ]* //'
grep -o '"\(weapon_fires\|effect_events\|explosions\)":[^,]*' out/match.json | tr '\n' ' '
echo
mv out/match/match-trace.jsonl out/match-trace.jsonl
echo "Picture of the fight: out/match-fire.png"
echo "Picture: out/match.png"
echo "State dump: out/match.json"
echo "Trace: out/match-trace.jsonl"

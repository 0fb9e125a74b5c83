#!/usr/bin/env bash
# Installs what is missing, builds the standalone program and starts it.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MORVEL_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target Morvel_Standalone Morvel_VST3

# Without a sound card the program drives a silent device, so the synthesiser still runs.
if ! grep -qs '^ *[0-9]' /proc/asound/cards; then
    export MORVEL_SILENT_AUDIO=1
fi

exec "$build/plugin/Morvel_artefacts/Release/Standalone/Morvel" "$@"

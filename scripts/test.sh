#!/usr/bin/env bash
# Installs what is missing, builds what the tests need (the test program, and through its
# dependencies the deliverables and the fixture plug-ins the tests load; never the benchmarks) and
# runs the whole test suite on a virtual display.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MORVEL_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target morvel_tests

cd "$build"
# -noreset: the test processes come and go, and a server that resets whenever its last client
# leaves drops the connections of those starting at that moment.
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --output-on-failure -j "$(nproc)" "$@"

#!/usr/bin/env bash
# Installs what is missing, builds what the tests need (the test program, and through its
# dependencies the deliverables and the fixture plug-ins the tests load; never the benchmarks) and
# runs the whole test suite on virtual displays (scripts/ctest.sh).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MORVEL_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target morvel_tests

cd "$build"
exec "$root/scripts/ctest.sh" "$@"

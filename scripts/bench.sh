#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks (and the fixture plug-ins one of them loads) and
# runs them; extra arguments go to the runner (e.g. --benchmark_filter=LockFreeQueue). The runner
# exits non-zero when a benchmark reports an error, and so does this script.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MORVEL_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target morvel_bench MorvelFixture_VST3

exec "$build/bench/morvel_bench" "$@"

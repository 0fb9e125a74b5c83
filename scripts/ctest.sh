#!/usr/bin/env bash
# Runs ctest in the current (build) folder on virtual displays: arguments go to ctest. As many tests
# run at once as there are cores, or MORVEL_TEST_JOBS, or what a -j among the arguments says.
#
# The tests that show windows need a display each (a window of one test process could take the
# focus of another's): this starts virtual displays for them, one per test run at once (at most 16,
# or MORVEL_WINDOW_DISPLAYS), names them to ctest in a resource file, and ctest gives each such test
# one of them (tests/CMakeLists.txt). One more display serves the tests without windows. All are
# stopped when the run ends, however it ends.
set -euo pipefail

jobs="${MORVEL_TEST_JOBS:-$(nproc)}"
jobsFrom="MORVEL_TEST_JOBS"
# ctest's own option, when given, says how many tests run at once (the last one counts, as in ctest).
arguments=("$@")
for ((i = 0; i < ${#arguments[@]}; ++i)); do
    case "${arguments[i]}" in
        -j|--parallel)   jobs="${arguments[i + 1]:-}"; jobsFrom="${arguments[i]}" ;;
        -j*)             jobs="${arguments[i]#-j}"; jobsFrom="-j" ;;
        --parallel=*)    jobs="${arguments[i]#--parallel=}"; jobsFrom="--parallel" ;;
    esac
done
if ! [[ "$jobs" =~ ^[1-9][0-9]{0,2}$ ]]; then
    echo "ctest.sh: $jobsFrom must be a number of tests from 1 to 999, not \"$jobs\"" >&2
    exit 2
fi
run="$(mktemp -d "${TMPDIR:-/tmp}/morvel-test-displays.XXXXXX")"
servers=()

stopDisplays()
{
    for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${servers[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$run"
}
trap stopDisplays EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Starts a virtual display and sets `display` to its number once it accepts connections. Numbers
# from 10 up, free ones only (":0" stays for a desktop, and the tests check that a program started
# without DISPLAY finds no display there; `xvfb-run -a` takes 99 and up). -noreset: test processes
# come and go, and a server that resets whenever its last client leaves drops the connections of
# those starting at that moment.
nextDisplay=10
startDisplay()
{
    local ready="$run/display-$1" log="$run/xvfb-$1.log"

    while [[ "$nextDisplay" -lt 1000 ]]; do
        local number="$nextDisplay"
        nextDisplay=$((nextDisplay + 1))

        if [[ -e "/tmp/.X$number-lock" || -e "/tmp/.X11-unix/X$number" ]]; then
            continue
        fi

        Xvfb ":$number" -displayfd 3 -screen 0 1920x1080x24 -noreset -nolisten tcp 3>"$ready" >"$log" 2>&1 &
        local pid=$!
        servers+=("$pid")

        # Xvfb writes the number when it is ready; it ends at once when another server took it.
        for ((tenths = 0; tenths < 300; ++tenths)); do
            if [[ -s "$ready" ]]; then
                display="$number"
                return 0
            fi
            if ! kill -0 "$pid" 2>/dev/null; then
                continue 2
            fi
            sleep 0.1
        done
        break
    done

    echo "ctest.sh: a virtual display (Xvfb) did not start:" >&2
    cat "$log" >&2
    exit 1
}

startDisplay shared
export DISPLAY=":$display"

# Window tests side by side, each on a display of its own: as many displays as tests run at once, up
# to 16 (each costs a server's memory, and more seldom shorten a run), or MORVEL_WINDOW_DISPLAYS
# (1: they take turns).
windowDisplays="${MORVEL_WINDOW_DISPLAYS:-$((jobs < 16 ? jobs : 16))}"
if ! [[ "$windowDisplays" =~ ^[1-9][0-9]{0,2}$ ]]; then
    echo "ctest.sh: MORVEL_WINDOW_DISPLAYS must be a number of displays from 1 to 999, not \"$windowDisplays\"" >&2
    exit 2
fi
resources=""
for ((job = 0; job < windowDisplays && job < jobs; ++job)); do
    startDisplay "$job"
    resources+="${resources:+, }{ \"id\": \"$display\", \"slots\": 1 }"
done
printf '{ "version": { "major": 1, "minor": 0 },\n  "local": [ { "displays": [ %s ] } ] }\n' \
    "$resources" >"$run/displays.json"

status=0
ctest --output-on-failure -j "$jobs" --resource-spec-file "$run/displays.json" "$@" || status=$?
exit "$status"

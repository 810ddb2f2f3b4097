#!/bin/bash
# The whole test suite on a busy machine: 2 x cores busy loops, a second copy of the suite
# running over and over in a second build folder (build-stress), and the suite RUNS times back to
# back in build/. Every test must pass in both copies; a failure or a timeout anywhere fails the
# script. A developer's tool, not part of CI.
#
#   scripts/stress-suite.sh            # 5 runs, ctest -j6
#   RUNS=3 JOBS=4 scripts/stress-suite.sh
#
# Everything it starts (busy loops, the second copy and its tests) is ended on every exit.
set -u

ROOT=$(cd "$(dirname "$0")/.." && pwd)
RUNS=${RUNS:-5}
JOBS=${JOBS:-6}
LOOPS=${LOOPS:-$((2 * $(nproc)))}
LOGS=$(mktemp -d /tmp/stress-suite.XXXXXX)
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$ROOT")} QT_QPA_PLATFORM=offscreen

busy=()
second=
cleanup() {
    trap - EXIT INT TERM
    [ ${#busy[@]} -gt 0 ] && kill "${busy[@]}" 2>/dev/null
    # The second copy runs in a process group of its own (setsid): its ctest and its tests.
    [ -n "$second" ] && kill -- -"$second" 2>/dev/null
    wait 2>/dev/null
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The two folders compile the same sources: ccache, where the machine has it, does it once.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

build() { # folder
    cmake -S "$ROOT" -B "$ROOT/$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRUM_TESTS=ON \
        "${launcher[@]}" >"$LOGS/cmake-$1.log" 2>&1 &&
        cmake --build "$ROOT/$1" -j "$JOBS" >"$LOGS/build-$1.log" 2>&1 ||
        { echo "build of $1 failed, see $LOGS/build-$1.log"; exit 2; }
}

echo "logs in $LOGS"
"$ROOT/scripts/deps.sh" || exit 2
echo "building build/ and build-stress/ ..."
build build
build build-stress

# Counts of a ctest log: failed tests and timed-out tests.
failures() { grep -cE '\*\*\*(Failed|Exception)|Not Run|Could not find' "$1"; }
timeouts() { grep -c '\*\*\*Timeout' "$1"; }

for _ in $(seq "$LOOPS"); do
    (while :; do :; done) &
    busy+=($!)
done
echo "$LOOPS busy loops running"

# The second copy: the suite over and over until this script ends it.
setsid bash -c '
    n=0
    while :; do
        n=$((n + 1))
        ctest --test-dir "$1" -j "$2" --output-on-failure >"$3/second-$n.log" 2>&1
    done' _ "$ROOT/build-stress" "$JOBS" "$LOGS" &
second=$!
echo "second copy running in build-stress/"

start=$(date +%s)
fails=0
touts=0
for i in $(seq "$RUNS"); do
    t0=$(date +%s)
    ctest --test-dir "$ROOT/build" -j "$JOBS" --output-on-failure >"$LOGS/run-$i.log" 2>&1
    f=$(failures "$LOGS/run-$i.log")
    t=$(timeouts "$LOGS/run-$i.log")
    fails=$((fails + f))
    touts=$((touts + t))
    echo "run $i: $(($(date +%s) - t0)) s, $f failed, $t timed out"
    # The failed tests and the places where they failed.
    grep -E '\*\*\*(Failed|Exception|Timeout)|Not Run|: Failure$|^\[  FAILED  \] .*\(' "$LOGS/run-$i.log" | sed 's/^/    /'
done
duration=$(($(date +%s) - start))

# The second copy's finished runs count too; the one cut off at the end does not.
kill -- -"$second" 2>/dev/null
wait "$second" 2>/dev/null
second=
sruns=0
sfails=0
stouts=0
for log in "$LOGS"/second-*.log; do
    [ -e "$log" ] || continue
    grep -q 'Total Test time' "$log" || continue
    sruns=$((sruns + 1))
    f=$(failures "$log")
    t=$(timeouts "$log")
    sfails=$((sfails + f))
    stouts=$((stouts + t))
    [ $((f + t)) -gt 0 ] && grep -E '\*\*\*(Failed|Exception|Timeout)|Not Run' "$log" | sed "s|^|    $(basename "$log"): |"
done

echo "summary: $RUNS runs in build/ in $duration s: $fails failed, $touts timed out;" \
    "$sruns complete runs of the second copy: $sfails failed, $stouts timed out; logs in $LOGS"
[ $((fails + touts + sfails + stouts)) -eq 0 ]

#!/usr/bin/env bash
# Fuzzes the device-text decoder and the modem list reader with libFuzzer under the address and
# undefined-behaviour sanitizers, a few minutes each. Not part of the CI run: start it by hand
# after a change to tools/DeviceText.* or tools/SmsList.*.
#
#   scripts/fuzz-decoders.sh [seconds per target, default 180]
#
# Needs clang and its runtime (Debian: clang, libclang-rt-14-dev or the llvm-14 runtime). Finds
# are written to build-fuzz/<target>/ as crash-*, leak-*, timeout-* files; the script exits
# non-zero when a target found one.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-180}
out=build-fuzz
mkdir -p "$out/bin"
CXX=${CXX:-clang++}
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -I.)

build() {
  local name=$1; shift
  "$CXX" "${flags[@]}" -o "$out/bin/$name" "$@"
}
build devicetext tests/tools/fuzz/DeviceTextFuzz.cpp tools/DeviceText.cpp engine/Routines.cpp
build smslist tests/tools/fuzz/SmsListFuzz.cpp tools/SmsList.cpp tools/DeviceText.cpp engine/Routines.cpp

status=0
for target in devicetext smslist; do
  work="$out/$target"
  mkdir -p "$work/corpus"
  cp -n tests/tools/fuzz/corpus/"$target"/* "$work/corpus/" 2>/dev/null || true
  echo "== $target: ${seconds}s"
  if ! (cd "$work" && ASAN_OPTIONS=detect_leaks=1 ../bin/"$target" -max_total_time="$seconds" -max_len=2048 \
          -timeout=5 -print_final_stats=1 corpus >"run.log" 2>&1); then
    echo "!! $target found a fault: see $work/run.log"
    status=1
  fi
  grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$work/run.log" || true
done
exit $status

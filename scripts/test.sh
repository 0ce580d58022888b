#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# runs every fuzz target for a bounded time, then the whole test suite. An optimised build comes
# first, since some warnings only show when optimising.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh

scripts/build.sh build-release -DCMAKE_BUILD_TYPE=Release -DTARN_WERROR=ON

scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DTARN_SANITIZE=ON -DTARN_WERROR=ON

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Fuzz targets: a clang build of the display-free cores only.
scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTARN_FUZZ=ON -DTARN_WITH_GUI=OFF -DBUILD_TESTING=OFF
for fuzzer in build-fuzz/fuzz/fuzz_*; do
  [[ -x $fuzzer ]] || continue
  corpus=()
  [[ -f $fuzzer.corpus ]] && corpus=("$(cat "$fuzzer.corpus")")
  work=$(mktemp -d)
  echo "fuzzing $(basename "$fuzzer") for ${FUZZ_SECONDS:-30} s"
  "$fuzzer" -max_total_time="${FUZZ_SECONDS:-30}" -rss_limit_mb=2048 -print_final_stats=0 \
    -artifact_prefix="$work/" "$work" "${corpus[@]}" 2>"$work/log" || { tail -n 60 "$work/log"; exit 1; }
  rm -rf "$work"
done

# The terminal window's input queue under ThreadSanitizer: one small build of the window's tests,
# run for the test that writes from another thread.
cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DTARN_WERROR=ON >/dev/null
cmake --build "$root/build-tsan" -j "$(nproc)" --target terminal_widget_tests
TSAN_OPTIONS="suppressions=$root/scripts/tsan.supp:halt_on_error=1" \
  build-tsan/tests/terminal_widget_tests --gtest_filter='Terminal.TextWrittenFromAnotherThread*' --gtest_brief=1

ctest --test-dir build-asan -j "$(nproc)" --output-on-failure --timeout 600

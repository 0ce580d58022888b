#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# runs every fuzz target for a bounded time, then the whole test suite. An optimised build comes
# first, since some warnings only show when optimising.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# Every stage that runs a program has a time limit, so a hang fails CI with a message instead of stalling it.
limited() {
  local seconds=$1; shift
  timeout -k 30 "$seconds" "$@" && return 0
  local status=$?
  ((status != 124)) || echo "timed out after $seconds s: $*" >&2
  return "$status"
}

limited 1800 scripts/install-deps.sh

# One format for the whole tree: a file that clang-format would change fails the run here, before any build.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror \
  || { echo "run clang-format -i on the files above (see .clang-format)" >&2; exit 1; }

limited 3600 scripts/build.sh build-release -DCMAKE_BUILD_TYPE=Release -DTARN_WERROR=ON

limited 3600 scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DTARN_SANITIZE=ON -DTARN_WERROR=ON

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Fuzz targets: a clang build of the display-free cores only.
limited 3600 scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTARN_FUZZ=ON -DTARN_WITH_GUI=OFF -DBUILD_TESTING=OFF
# Every target the sources declare must be built and seeded: one that is missing fails here instead of
# passing unseen. A single input that runs longer than 10 s is a hang, and fails the run.
mapfile -t fuzzers < <(grep -rhoE --include=CMakeLists.txt --exclude-dir='build*' --exclude-dir=.git \
  'tarn_add_fuzzer\(fuzz_[A-Za-z0-9_]+' . | sed 's/.*(//' | sort -u)
((${#fuzzers[@]} > 0)) || { echo "no fuzz target declared" >&2; exit 1; }
fuzz_seconds=${FUZZ_SECONDS:-30}
for name in "${fuzzers[@]}"; do
  fuzzer=build-fuzz/fuzz/$name
  [[ -x $fuzzer ]] || { echo "fuzz target $name was not built" >&2; exit 1; }
  [[ -f $fuzzer.corpus ]] || { echo "fuzz target $name has no seed corpus" >&2; exit 1; }
  work=$(mktemp -d)
  echo "fuzzing $name for $fuzz_seconds s"
  limited $((fuzz_seconds + 120)) "$fuzzer" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=0 -artifact_prefix="$work/" "$work" "$(cat "$fuzzer.corpus")" 2>"$work/log" \
    || { tail -n 60 "$work/log"; exit 1; }
  rm -rf "$work"
done

# The threaded code under ThreadSanitizer, in one small build of these tests: the terminal window's
# input queue (the test that writes from another thread), the stand-in server's connection threads,
# and the editor client against the relay running in the background.
cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DTARN_WERROR=ON >/dev/null
limited 3600 cmake --build "$root/build-tsan" -j "$(nproc)" --target terminal_widget_tests d3sim_tests \
  scrivel_client_e2e_tests
export TSAN_OPTIONS="suppressions=$root/scripts/tsan.supp:halt_on_error=1"
limited 300 build-tsan/tests/terminal_widget_tests --gtest_filter='Terminal.TextWrittenFromAnotherThread*' \
  --gtest_brief=1
limited 300 build-tsan/tests/d3sim_tests --gtest_brief=1
limited 300 build-tsan/tests/scrivel_client_e2e_tests --gtest_brief=1
unset TSAN_OPTIONS

limited 3600 ctest --test-dir build-asan -j "$(nproc)" --output-on-failure --timeout 600

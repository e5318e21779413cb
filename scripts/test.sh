#!/usr/bin/env bash
# Installs what is missing, builds the viewer with its tests and runs them; then repeats the test
# run in a build with AddressSanitizer and UndefinedBehaviorSanitizer.
#   scripts/test.sh            both builds
#   VELTRANO_SKIP_SANITIZE=1 scripts/test.sh   the normal build only
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

bash scripts/install-deps.sh

jobs="$(nproc)"
export OMP_NUM_THREADS="${OMP_NUM_THREADS:-4}"
# The sanitizers' record of dynamic TLS misreads some glibc blocks as huge ranges and then crashes
# the leak check; it finds no pointers in them anyway.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0}"
# What Qt, fontconfig, Mesa and QtWebKit keep until the process ends is not ours to free.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/tests/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

run_suite() {
  local dir="$1"; shift
  cmake -S . -B "$dir" -G Ninja -DVELTRANO_WERROR=ON "$@"
  cmake --build "$dir" -j "$jobs"
  # GL suites need a display: one Xvfb server (Mesa llvmpipe) for the whole run.
  (cd "$dir" && xvfb-run -a -s "-screen 0 1280x1024x24" \
      ctest --output-on-failure -j "$jobs" --timeout 900)
}

run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ "${VELTRANO_SKIP_SANITIZE:-0}" != "1" ]; then
  # Line tables are all the sanitizer reports need; full debug information would double the
  # build's size on disk. The stand-in datasets are data the normal build has written and tested:
  # the sanitizer build copies them rather than running their generator once more.
  run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
      -DVELTRANO_SANITIZE=ON -DVELTRANO_BUILD_BENCH=OFF -DVELTRANO_STANDINS_FROM="$here/build/bin"
fi

#!/usr/bin/env bash
# Installs what is missing, builds the viewer (with the stand-in datasets beside it) and starts
# it. Arguments go to the viewer.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
# A configured tree reconfigures itself when its CMake files change.
if [ ! -f "$root/build/build.ninja" ]; then
  cmake -S "$root" -B "$root/build" -G Ninja
fi
# The viewer alone is not enough on a fresh machine: the stand-ins beside it are its datasets, and
# the checker reads a dataset file before the viewer loads it.
cmake --build "$root/build" --target veltrano-viewer veltrano-h5check veltrano_standin_data
exec "$root/build/bin/veltrano-viewer" "$@"

#!/usr/bin/env bash
# Installs what is missing, builds the viewer (with the stand-in datasets beside it) and starts
# it. Arguments go to the viewer.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja
cmake --build "$root/build" --target veltrano-viewer
exec "$root/build/bin/veltrano-viewer" "$@"

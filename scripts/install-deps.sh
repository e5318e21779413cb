#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking the viewer needs.
# Safe to run again: packages that are already present are left alone.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git
  # Qt 5 with QtWebKit and OpenGL
  qtbase5-dev qtbase5-dev-tools libqt5opengl5-dev libqt5webkit5-dev libqt5svg5-dev
  # file formats and neighbour search
  libhdf5-dev hdf5-tools libflann-dev liblz4-dev liblodepng-dev zlib1g-dev
  # Annoy's headers (annoylib.h, kissrandom.h)
  r-cran-rcppannoy
  # OpenMP runtime for clang-based tools; g++ brings libgomp itself
  libomp-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libgl1-mesa-dri libegl-mesa0 mesa-utils
  # drives the viewer's own window in its start-up test
  xdotool
  python3 python3-h5py python3-numpy python3-scipy python3-sklearn
  # locale sources, to test that number parsing ignores a decimal-comma locale
  locales
  # a font that stands in for the thumbnails' font
  fonts-liberation
)

# Node.js and npm install the web pages' JavaScript libraries (below). A machine that already has
# npm keeps its own; elsewhere Debian's packages provide both.
if ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# One query for all of them: a query per package takes half a second on every run.
# (dpkg-query fails for a name it has never seen: that package is missing, not the script.)
installed=" $({ dpkg-query -W -f='${Package}=${Status}\n' "${packages[@]}" 2>/dev/null || true; } |
  sed -n 's/=install ok installed$//p' | tr '\n' ' ') "
missing=()
for p in "${packages[@]}"; do
  case "$installed" in
    *" $p "*) ;;
    *) missing+=("$p") ;;
  esac
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "all build packages present"
fi

# JavaScript libraries of the web pages, pinned by the lock file. npm ci reinstalls every package
# each time; the checksum of the lock file it installed from, kept beside the packages once the
# install has succeeded, tells a later run that they are in place already.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
lock="$here/resources/package-lock.json"
if [ -f "$lock" ]; then
  stamp="$here/resources/node_modules/.installed-from-lock"
  sum="$(sha256sum "$lock" | cut -d ' ' -f 1)"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$sum" ]; then
    echo "JavaScript packages match the lock file"
  else
    (cd "$here/resources" && npm ci --no-audit --no-fund --ignore-scripts)
    echo "$sum" > "$stamp"
  fi
fi

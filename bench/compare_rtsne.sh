#!/usr/bin/env bash
# Runs the engine's end-to-end benchmark and R's Rtsne (Barnes-Hut, theta 0.5, perplexity 30)
# on the same input with the same thread and iteration counts, then prints both times, their
# ratio and the 10-NN preservation of both embeddings.
#
#   bench/compare_rtsne.sh BUILD_DIR INPUT.f32 DIMS [POINTS] [ITERATIONS] [THREADS]
#
# SCHEDULE=rtsne runs the engine with Rtsne's momentum and exaggeration schedule instead of
# the t-SNE analysis's settings, which compares the engines rather than the settings.
#
# Peers and data are not build dependencies; install them by hand:
#   apt-get install r-cran-rtsne dataset-fashion-mnist
#   bench/prepare_fashion_mnist.py /tmp/fmnist     # -> /tmp/fmnist/fashion-mnist-pca50.f32
#   bench/compare_rtsne.sh build /tmp/fmnist/fashion-mnist-pca50.f32 50 70000 1000 8
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$1"; input="$2"; dims="$3"
bytes=$(stat -c %s "$input")
available=$((bytes / (4 * dims)))
points="${4:-$available}"; iterations="${5:-1000}"; threads="${6:-8}"
schedule="${SCHEDULE:-analysis}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

echo "== Veltrano engine: $points points, $iterations iterations, $threads threads, $schedule schedule"
"$build/bench/veltrano_tsne_bench" --input "$input" --dims "$dims" --points "$points" \
  --iterations "$iterations" --threads "$threads" --schedule "$schedule" \
  --output "$out/veltrano.csv" | tee "$out/veltrano.log"
echo "== Rtsne"
Rscript "$here/rtsne_peer.R" "$input" "$dims" "$points" "$iterations" "$threads" "$out/rtsne.csv" \
  | tee "$out/rtsne.log"

ours=$(sed -n 's/^total seconds \([0-9.]*\).*/\1/p' "$out/veltrano.log")
theirs=$(sed -n 's/^rtsne seconds \([0-9.]*\).*/\1/p' "$out/rtsne.log")
echo "== Speed: Veltrano ${ours} s, Rtsne ${theirs} s, ratio $(python3 -c "print(f'{$theirs / $ours:.2f}')")x"
/usr/bin/python3 "$here/knn_preservation.py" "$input" "$dims" "$points" "$out/veltrano.csv" "$out/rtsne.csv"

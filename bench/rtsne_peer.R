# Runs R's Rtsne (Barnes-Hut) on a float32 row-major matrix and writes the embedding as CSV.
#   Rscript rtsne_peer.R INPUT.f32 DIMS POINTS ITERATIONS THREADS OUTPUT.csv
# Debian: apt-get install r-cran-rtsne
args <- commandArgs(trailingOnly = TRUE)
input <- args[1]; dims <- as.integer(args[2]); points <- as.integer(args[3])
iterations <- as.integer(args[4]); threads <- as.integer(args[5]); output <- args[6]
suppressPackageStartupMessages(library(Rtsne))
con <- file(input, "rb")
values <- readBin(con, what = "numeric", size = 4, n = dims * points)
close(con)
x <- matrix(values, ncol = dims, byrow = TRUE)
set.seed(1)
elapsed <- system.time(
  result <- Rtsne(x, dims = 2, perplexity = 30, theta = 0.5, max_iter = iterations,
                  pca = FALSE, check_duplicates = FALSE, num_threads = threads,
                  verbose = FALSE)
)[["elapsed"]]
cat(sprintf("rtsne seconds %.3f\n", elapsed))
cat(sprintf("rtsne KL divergence %.4f\n", tail(result$itercosts, 1)))
write.table(result$Y, output, sep = ",", row.names = FALSE, col.names = FALSE)

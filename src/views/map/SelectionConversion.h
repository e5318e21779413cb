#pragma once
// The translation between a map's selections (indices into its analysis's point list) and the
// data manager's global selections (lists of PointRef), shared by the map and plot docks.
//
// Global to map runs in two linear passes: the global list sets one bit per (file, row), then
// every map point reads its bit. Entries of the list are spread over OpenMP threads, and rows of
// one file share 64-bit words, so every bit is set with an atomic OR of its word.
#include "data/model/PointRef.h"
#include "panels/docks/FileRowBits.h"

#include <cstdint>
#include <vector>

class WQM_Analysis;
class WQM_DataManager;

// The flag of a selected map point, as the renderer's selection flags expect it.
constexpr int16_t kSelectedPointFlag = 32767;

// The analysis's points in map order (a t-SNE map's or a plot's), or null for other kinds.
const std::vector<PointRef>* analysisPoints(const WQM_Analysis* analysis);

// The row count of every loaded file, by its header's event count.
std::vector<uint64_t> loadedRowCounts(const WQM_DataManager& manager);

// The points of `selection` (indices into `points`), in selection order, without the points of
// files whose entry in `activeFiles` is false. Indices outside `points` are skipped; files beyond
// `activeFiles` count as shown.
std::vector<PointRef> mapSelectionToGlobal(const std::vector<int32_t>& selection,
                                           const std::vector<PointRef>& points,
                                           const std::vector<bool>& activeFiles);

// Resizes `bits` to one cleared vector per file, file f holding rowCounts[f] bits.
void clearFileRowBits(std::vector<FileRowBits>& bits, const std::vector<uint64_t>& rowCounts);

// Sets the bit of every entry of `list` in parallel. Entries whose file or row lies outside
// `bits` are ignored. Returns the positions in `list` of the entries that repeat an earlier
// entry, in ascending order, whichever thread met the set bit.
std::vector<int64_t> setFileRowBits(std::vector<FileRowBits>& bits,
                                    const std::vector<PointRef>& list);

// One flag per entry of `points`: kSelectedPointFlag when its (file, row) bit is set, else 0.
void selectionFlagsFromBits(const std::vector<FileRowBits>& bits,
                            const std::vector<PointRef>& points, std::vector<int16_t>& flags);

#pragma once
// One file per cluster of a cluster set: an FCS file with the cluster's cells and all their
// values, or a text file with their item names, one per line. A file is named base name + "-" +
// cluster name + extension in the chosen folder; the cluster name is cleaned first so that it
// cannot leave the folder or break on Windows, and clusters whose cleaned names clash get distinct
// files ("-2", "-3", ... appended).
#include <QString>

#include <vector>

class WQM_DerivedDataClusters;
class WQM_FileEntry;
class WQM_FileHeader;
struct FileWriteResult;

// The file of every cluster, in cluster order. Names are told apart without regard to case, as
// Windows does.
std::vector<QString> clusterFilePaths(const WQM_DerivedDataClusters& clusters,
                                      const QString& directory, const QString& baseName,
                                      const QString& extension);

// Writes every cluster with writeFcsFile and `header`'s dimension records; true when every file
// was written. A file that cannot be written does not stop the others; `failed`, when given, gets
// the first one and its reason.
bool exportClustersFcs(const WQM_DerivedDataClusters& clusters, const WQM_FileHeader* header,
                       const QString& directory, const QString& baseName,
                       FileWriteResult* failed = nullptr);

// Writes the item names of every cluster's members (from the header of the member's file;
// members beyond its item names are left out); true when every file was written, with the first
// failure in `failed` as above.
bool exportClusterItemNames(const WQM_DerivedDataClusters& clusters,
                            const std::vector<WQM_FileEntry>& files, const QString& directory,
                            const QString& baseName, FileWriteResult* failed = nullptr);

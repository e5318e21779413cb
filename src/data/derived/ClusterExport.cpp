/*
 * Writes each cluster of a set to its own file, as FCS cells or as a text list of item names. Both
 * exporters first ask clusterFilePaths for the whole path list, then walk the clusters by the same
 * index, so path i belongs to cluster i. A failed write is remembered and the loop goes on, so the
 * result is true only when no cluster failed.
 */
#include "data/derived/ClusterExport.h"

#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/formats/fcs/FcsError.h"
#include "data/formats/fcs/FcsWriter.h"
#include "data/model/WQM_FileEntry.h"
#include "data/model/WQM_FileHeader.h"
#include "data/util/SafeFileName.h"
#include "data/util/SafeFileWrite.h"

#include <QDir>
#include <QSet>

#include <iostream>

std::vector<QString> clusterFilePaths(const WQM_DerivedDataClusters& clusters,
                                      const QString& directory, const QString& baseName,
                                      const QString& extension)
{
    const QDir folder(directory);
    // Holds case-folded names while the paths keep their original spelling. With base "run",
    // clusters cleaned to "A", "a" and "A-2" become "run-A", "run-a-2" and "run-A-2-2": a suffixed
    // name is tested again, because a later cluster may really be called that.
    QSet<QString> taken;
    std::vector<QString> paths;
    for (int32_t i = 0; i < clusters.clusterCount(); ++i) {
        const QString cleaned = safeFileName(QString::fromStdString(clusters.clusterName(i)));
        QString name = baseName + QLatin1Char('-') + cleaned;
        for (int k = 2; taken.contains(name.toCaseFolded()); ++k)
            name = baseName + QLatin1Char('-') + cleaned + QLatin1Char('-') + QString::number(k);
        taken.insert(name.toCaseFolded());
        paths.push_back(folder.filePath(name + extension));
    }
    return paths;
}

bool exportClustersFcs(const WQM_DerivedDataClusters& clusters, const WQM_FileHeader* header,
                       const QString& directory, const QString& baseName, FileWriteResult* failed)
{
    const std::vector<QString> paths =
        clusterFilePaths(clusters, directory, baseName, QStringLiteral(".fcs"));
    bool allWritten = true;
    for (int32_t i = 0; i < clusters.clusterCount(); ++i) {
        WQM_DerivedDataPoints members;
        // The writer takes a points object, so the members are copied into a temporary one that
        // lives for this iteration.
        members.points = *clusters.clusterMembers(i);
        FileWriteResult written;
        if (writeFcsFile(FcsPointsWithHeader(&members, header), paths[size_t(i)], &written) !=
            FcsNoError) {
            // allWritten is still true only at the first failure, so later failures cannot
            // overwrite the reported one; it must be cleared after this test.
            if (allWritten && failed)
                *failed = written;
            allWritten = false;
        }
    }
    return allWritten;
}

bool exportClusterItemNames(const WQM_DerivedDataClusters& clusters,
                            const std::vector<WQM_FileEntry>& files, const QString& directory,
                            const QString& baseName, FileWriteResult* failed)
{
    const std::vector<QString> paths =
        clusterFilePaths(clusters, directory, baseName, QStringLiteral(".csv"));
    bool allWritten = true;
    for (int32_t i = 0; i < clusters.clusterCount(); ++i) {
        QByteArray text;
        for (const PointRef& member : *clusters.clusterMembers(i)) {
            // The sign test comes first, since a negative index cast to size_t would turn into a
            // huge number.
            if (member.file < 0 || size_t(member.file) >= files.size())
                continue;
            const WQM_FileHeader* header = files[size_t(member.file)].header();
            if (!header || member.row >= uint64_t(header->itemNames().size()))
                continue;
            text += header->itemNames().at(int(member.row)).toUtf8();
            text += '\n';
        }
        // A cluster without any usable name still gets its file, with no bytes in it.
        const FileWriteResult written = writeBytesSafely(paths[size_t(i)], text);
        if (!written.ok()) {
            std::cout << "Could not write " << paths[size_t(i)].toStdString() << std::endl;
            if (allWritten && failed)
                *failed = written;
            allWritten = false;
        }
    }
    return allWritten;
}

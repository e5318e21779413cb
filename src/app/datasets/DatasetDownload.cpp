/*
 * Gets a dataset file by reading an XML catalogue into memory, then trying the catalogue's
 * location and after it the fallback. Both attempts carry the catalogue's digest, so an entry
 * matters even when its location cannot be used. The calls block: a transfer is started on a
 * DownloadManager, whose wait() runs events until it ends. The same catalogue lookup also serves a
 * local file, whose path is process-wide state, to tell whether a dataset on disk is the one
 * listed there.
 */
#include "app/datasets/DatasetDownload.h"

#include "app/datasets/DownloadManager.h"
#include "data/ui/Prompter.h"

#include "data/settings/UI_Settings.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QXmlStreamReader>

#include <exception>
#include <iostream>

namespace {

// A file download with progress; prints the outcome as the other download paths do.
bool downloadFile(const QString& url, const QString& digest, const QString& path)
{
    DownloadManager manager;
    manager.showProgress = true;
    manager.succeeded = false;
    manager.download(url, digest, path);
    manager.wait();
    std::cout << (manager.succeeded ? "Download Successful" : "Download Not Successful")
              << std::endl;
    return manager.succeeded;
}

QByteArray fetchCatalogue(const QString& url)
{
    // With showProgress off a failed fetch shows no message; the empty buffer is the sign of
    // failure, and downloadDataset() then goes on without an entry.
    DownloadManager manager;
    manager.showProgress = false;
    manager.fetch(url);
    manager.wait();
    return manager.buffer;
}

} // namespace

CatalogueEntry findCatalogueEntry(const QByteArray& catalogue, const QString& key)
{
    CatalogueEntry entry;
    if (key.isEmpty())
        return entry;
    QXmlStreamReader xml(catalogue);
    bool inRoot = false;
    while (!xml.atEnd() && !xml.hasError() && entry.location.isEmpty()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // Start elements are passed over until "datasets" is met. That element itself is not
        // compared with the key.
        if (!inRoot) {
            inRoot = xml.name() == QLatin1String("datasets");
            continue;
        }
        if (xml.name() != key)
            continue;
        // The attribute has to be read first, because readElementText() moves the reader on to the
        // end tag.
        entry.digest = xml.attributes().value(QStringLiteral("check")).toString();
        entry.location = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        if (xml.hasError()) {
            // An element cut off by a parse error loses its digest as well, so no half-read entry
            // gets out.
            entry = CatalogueEntry();
            break;
        }
        // Only the first element of that name counts, even when it names no location.
        break;
    }
    return entry;
}

int downloadDataset(const DatasetSource& source)
{
    if (source.datasetKey.isEmpty())
        return NoDatasetLocation;

    CatalogueEntry entry;
    try {
        const QByteArray catalogue = fetchCatalogue(source.catalogueUrl);
        if (!catalogue.isEmpty())
            entry = findCatalogueEntry(catalogue, source.datasetKey);
    } catch (const std::exception&) {
        entry = CatalogueEntry();
    }
    // The catalogue's location is trusted only where a dataset may come from at all.
    if (!entry.location.isEmpty() && !DownloadManager::isAcceptedLocation(QUrl(entry.location))) {
        std::cout << "the catalogue names an unaccepted location for "
                  << source.datasetKey.toStdString() << std::endl;
        // Just the location is dropped. The digest stays and is still applied to the fallback
        // download.
        entry.location.clear();
    }

    // Taken after the check above, so a refused location counts as none: if the fallback then
    // fails as well, the result is NoDatasetLocation.
    const bool located = !entry.location.isEmpty();
    if (located) {
        try {
            if (downloadFile(entry.location, entry.digest, source.dataFilePath))
                return DatasetDownloaded;
        } catch (const std::exception&) {
        }
    }
    try {
        if (downloadFile(source.fallbackUrl, entry.digest, source.dataFilePath))
            return DatasetDownloaded;
        if (!located) {
            Prompter::current()->warning(nullptr,
                                         QStringLiteral("Failed to retrieve data location"),
                                         QStringLiteral("Failed to retrieve data location."));
            return NoDatasetLocation;
        }
    } catch (const std::exception&) {
    }
    return DatasetNotDownloaded;
}

bool downloadIfMissing(const QString& path, const QString& url, const QString& digest)
{
    // A file that is already there is accepted by its existence; the digest applies to a new
    // download.
    if (QFileInfo::exists(path))
        return true;
    return downloadFile(url, digest, path);
}

namespace {

QString g_builtCatalogueFile;

} // namespace

QString builtCatalogueFile()
{
    if (!g_builtCatalogueFile.isEmpty())
        return g_builtCatalogueFile;
    return applicationDir().filePath(QStringLiteral("datasets.xml"));
}

void setBuiltCatalogueFile(const QString& path)
{
    g_builtCatalogueFile = path;
}

bool isBuiltStandIn(const QString& path, const QString& key)
{
    QFile catalogue(builtCatalogueFile());
    if (key.isEmpty() || !catalogue.open(QIODevice::ReadOnly))
        return false;
    const CatalogueEntry entry = findCatalogueEntry(catalogue.readAll(), key);
    if (entry.digest.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // toHex() gives lower-case digits and the comparison is case-sensitive, so the catalogue has
    // to list its digests in lower case.
    QCryptographicHash hash(QCryptographicHash::Md5);
    return hash.addData(&file) && QString::fromLatin1(hash.result().toHex()) == entry.digest;
}

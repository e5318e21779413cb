#pragma once
// Fetching a built-in dataset's file: the catalogue names its location and MD5 digest; when the
// catalogue cannot help, or its location fails, the built-in fallback location is tried.
#include <QByteArray>
#include <QString>

struct DatasetSource
{
    // Where the file goes (beside the executable).
    QString dataFilePath;
    // The dataset's element name in the catalogue; empty means no built-in dataset.
    QString datasetKey;
    QString fallbackUrl;
    QString catalogueUrl;
};

struct CatalogueEntry
{
    QString location; // empty when the catalogue does not list the dataset
    QString digest;   // empty when the entry gives none
};

// The first element named `key` below the root element "datasets": its text and its "check"
// attribute. A document that cannot be read, in whole or in part, gives what was found before.
CatalogueEntry findCatalogueEntry(const QByteArray& catalogue, const QString& key);

// What downloadDataset() returns.
enum DownloadResult : int {
    // Without a dataset key, or the catalogue named no location and the fallback failed ("Failed
    // to retrieve data location").
    NoDatasetLocation = 0,
    // The catalogue named a location but neither download succeeded.
    DatasetNotDownloaded = 1,
    // The file was downloaded and matched its digest.
    DatasetDownloaded = 2
};

// A DownloadResult. A file already at the target is replaced only by a complete download that
// matched its digest; every failure leaves it as it was.
int downloadDataset(const DatasetSource& source);

// The catalogue the build writes beside the program with the stand-in datasets it makes; a test
// may name another file (empty restores the default).
QString builtCatalogueFile();
void setBuiltCatalogueFile(const QString& path);
// True when the file at `path` is the one the build made: its MD5 digest equals the digest that
// the catalogue beside the program lists under `key`. Such a file needs no damage check.
bool isBuiltStandIn(const QString& path, const QString& key);

// True when the file exists or its download (checked against a non-empty digest) succeeded.
bool downloadIfMissing(const QString& path, const QString& url, const QString& digest);

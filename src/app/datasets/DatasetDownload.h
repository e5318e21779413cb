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

// 2 when the file was downloaded (and matched its digest), 1 when the catalogue named a location
// but neither download succeeded, 0 without a dataset key or when the catalogue named no
// location and the fallback failed ("Failed to retrieve data location").
int downloadDataset(const DatasetSource& source);

// True when the file exists or its download (checked against a non-empty digest) succeeded.
bool downloadIfMissing(const QString& path, const QString& url, const QString& digest);

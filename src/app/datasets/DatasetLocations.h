#pragma once
// Where the built-in datasets come from: the catalogue on the product's web server, the folder of
// the multi-species files and the fallback folder of the single-species files. The defaults can
// be overridden in the group "datasets" of the optional INI file beside the executable
// ("catalogueUrl", "multiSpeciesUrl", "fallbackUrl", and "plainHttpHosts", a list of hosts that
// may serve them over plain http, such as a local mirror), so an installation can use a mirror.
#include <QString>
#include <QStringList>

struct DatasetLocations
{
    QString catalogueUrl;
    // The file name is appended.
    QString multiSpeciesBaseUrl;
    QString fallbackBaseUrl;
    QStringList plainHttpHosts;
};

// The product's own addresses.
DatasetLocations defaultDatasetLocations();
// The defaults with the INI file's overrides.
DatasetLocations datasetLocations();
// The data file's download location in the fallback folder.
QString fallbackUrlFor(const DatasetLocations& locations, const QString& dataFileName);

// The product's web site, whose server also carries the catalogue and the update feed.
QString productWebsite();

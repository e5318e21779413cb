/*
 * Builds the download addresses from fixed defaults, then lets the INI group "datasets" replace
 * them one by one. Nothing is cached, so a call to datasetLocations() asks for the settings again.
 */
#include "app/datasets/DatasetLocations.h"

#include "data/settings/UI_Settings.h"

namespace {

// The server has no final slash because the paths added to it begin with one; the mirror ends in
// one because a bare file name follows.
const char* const kProductServer = "https://viewer.vuxotorv.org";
const char* const kFileMirror = "https://files.vuxotorv.org/veltrano/";

} // namespace

QString productWebsite()
{
    return QString::fromLatin1(kProductServer) + QLatin1Char('/');
}

DatasetLocations defaultDatasetLocations()
{
    DatasetLocations locations;
    const QString server = QString::fromLatin1(kProductServer);
    locations.catalogueUrl = server + QStringLiteral("/data/datasets.xml");
    locations.multiSpeciesBaseUrl = server + QStringLiteral("/data/MultiSpecies/");
    locations.fallbackBaseUrl = QString::fromLatin1(kFileMirror);
    return locations;
}

DatasetLocations datasetLocations()
{
    DatasetLocations locations = defaultDatasetLocations();
    QSettings* ini = iniSettings(false);
    if (!ini)
        return locations;
    ini->beginGroup(QStringLiteral("datasets"));
    // The default is passed as the fallback value, so a missing key leaves that address unchanged.
    locations.catalogueUrl =
        ini->value(QStringLiteral("catalogueUrl"), locations.catalogueUrl).toString();
    locations.multiSpeciesBaseUrl =
        ini->value(QStringLiteral("multiSpeciesUrl"), locations.multiSpeciesBaseUrl).toString();
    locations.fallbackBaseUrl =
        ini->value(QStringLiteral("fallbackUrl"), locations.fallbackBaseUrl).toString();
    locations.plainHttpHosts = ini->value(QStringLiteral("plainHttpHosts")).toStringList();
    ini->endGroup();
    return locations;
}

QString fallbackUrlFor(const DatasetLocations& locations, const QString& dataFileName)
{
    // Plain joining: an overriding base needs its own final slash, as in "mirror/" +
    // "HumanMTG.h5".
    return locations.fallbackBaseUrl + dataFileName;
}

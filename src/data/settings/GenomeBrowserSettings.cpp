/*
 * Looks up three per-user settings through one helper that supplies the built-in default. Nothing
 * is cached here, so each call asks the store again.
 */
#include "data/settings/GenomeBrowserSettings.h"

#include "data/settings/UI_Settings.h"

const char* const kDefaultGenomeBrowserAddress = "genome.ucsc.edu";
const char* const kDefaultGenomeBrowserSessionOwner = "veltrano";
const char* const kDefaultGenomeBrowserSessionName = "cross_species_cortex";

namespace {

QString stored(const char* key, const char* fallback)
{
    const QString value = settingsInstance()->value(QLatin1String(key)).toString();
    // A stored empty text counts as unset, so clearing a setting brings its default back.
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

} // namespace

QString genomeBrowserAddress()
{
    return stored("genomeBrowserAddress", kDefaultGenomeBrowserAddress);
}

QString genomeBrowserSessionOwner()
{
    return stored("genomeBrowserSessionOwner", kDefaultGenomeBrowserSessionOwner);
}

QString genomeBrowserSessionName()
{
    return stored("genomeBrowserSessionName", kDefaultGenomeBrowserSessionName);
}

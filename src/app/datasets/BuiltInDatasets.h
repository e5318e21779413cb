#pragma once
// The built-in datasets: the list the start-up dialog offers, and what each choice sets up.
#include "app/datasets/DatasetEntry.h"

#include <QString>
#include <QStringList>

#include <vector>

// The seven entries in the order they are offered.
std::vector<DatasetEntry> builtInDatasets();

// What a single-species choice sets up: the file beside the executable, its catalogue key and
// the resource folder of its "presets.txt" and ".map" files.
struct SingleSpeciesDataset
{
    QString name;
    QString dataFileName;
    QString datasetKey;
    QString resourcePrefix;
};

std::vector<SingleSpeciesDataset> singleSpeciesDatasets();
// The entry of that name; false when none has it.
bool findSingleSpeciesDataset(const QString& name, SingleSpeciesDataset& dataset);
// The three files of a multi-species comparison, in load order; empty for other names.
QStringList comparisonFiles(const QString& name);

// Registers the compiled resource file of the datasets' presets and maps beside the executable
// ("VeltranoDatasets.rcc"); false when there is none.
bool registerDatasetResources();
QString datasetResourceFile();

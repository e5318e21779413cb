/*
 * Keeps the k-nearest-neighbour widgets and a t-SNE analysis in step. At construction the lists
 * adopt what the analysis holds, or the analysis takes the list's current entry when its own value
 * is not offered. After that the change slots write each new choice into the analysis. The library
 * comes first throughout, because it decides which metrics are listed and whether the two
 * parameters are visible.
 */
#include "panels/settings/TarnicLibAlgorithmSettings.h"

#include "engine/analyses/WQM_TsneAnalysis.h"
#include "engine/knn/JointProbabilityParameters.h"
#include "engine/knn/KnnOptions.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>

#include <map>
#include <stdexcept>
#include <string>

namespace {

// Refills a list with signals blocked, so the change slots do not run on a half-filled list. The
// caller must bring the analysis into line afterwards. Entries follow the map's name order, so the
// code is stored as item data and the position carries no meaning.
void fill(QComboBox* list, const std::map<std::string, int32_t>& options)
{
    const QSignalBlocker blocker(list);
    list->clear();
    for (const auto& [name, code] : options)
        list->addItem(QString::fromStdString(name), code);
    list->setCurrentIndex(0);
}

// Requires both the class and the type tag to match. A null analysis fails the cast and throws
// before its type is read.
WQM_TsneAnalysis* tsneOf(WQM_Analysis* analysis, const char* message)
{
    auto* tsne = dynamic_cast<WQM_TsneAnalysis*>(analysis);
    if (!tsne || analysis->type != WQM_Analysis::Tsne)
        throw std::out_of_range(message);
    return tsne;
}

} // namespace

TarnicLibAlgorithmSettings::TarnicLibAlgorithmSettings(WQM_Analysis* analysis, QGridLayout* grid,
                                                       QWidget* parent)
    : QWidget(parent), analysis(analysis)
{
    if (!grid)
        grid = new QGridLayout();
    // New rows go below the existing ones: a grid that reports 3 rows gets these in rows 3 to 6.
    const int r = grid->rowCount();
    libraryList = new QComboBox(parent);
    fill(libraryList, supportedKnnLibraries());
    metricList = new QComboBox(parent);
    fillMetrics(libraryList->currentData().toInt());
    parameter1Label = new QLabel(QStringLiteral("KNN Parameter 1"), parent);
    parameter2Label = new QLabel(QStringLiteral("KNN Parameter 2"), parent);
    parameter1Box = new QSpinBox(parent);
    parameter1Box->setRange(1, 48);
    parameter1Box->setValue(16);
    parameter2Box = new QSpinBox(parent);
    parameter2Box->setRange(1, 400);
    parameter2Box->setValue(200);
    grid->addWidget(new QLabel(QStringLiteral("KNN Algorithm"), parent), r, 0);
    grid->addWidget(libraryList, r, 1);
    grid->addWidget(new QLabel(QStringLiteral("Distance Metric"), parent), r + 1, 0);
    grid->addWidget(metricList, r + 1, 1);
    grid->addWidget(parameter1Label, r + 2, 0);
    grid->addWidget(parameter1Box, r + 2, 1);
    grid->addWidget(parameter2Label, r + 3, 0);
    grid->addWidget(parameter2Box, r + 3, 1);
    // Connected once the widgets have their first values, so filling them writes nothing to the
    // analysis; the steps below and later changes do.
    connect(libraryList, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &TarnicLibAlgorithmSettings::algorithmChanged);
    connect(metricList, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &TarnicLibAlgorithmSettings::metricChanged);
    connect(parameter1Box, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &TarnicLibAlgorithmSettings::parameterP1Changed);
    connect(parameter2Box, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &TarnicLibAlgorithmSettings::parameterP2Changed);

    tsneOf(analysis, "unsupported analysis type");
    libraryStep();
    metricStep();
    parameterStep();
}

// The analysis may still hold a metric that the new list lacks, so metricStep() has to follow.
void TarnicLibAlgorithmSettings::fillMetrics(int32_t libraryCode)
{
    fill(metricList, supportedDistanceMetrics(libraryCode));
}

// Prefers the library already set in the analysis. Selecting the entry that is already current
// emits no signal, and the metric list then stays as the constructor filled it.
void TarnicLibAlgorithmSettings::libraryStep()
{
    WQM_TsneAnalysis* tsne = tsneOf(analysis, "unsupported analysis type");
    const int entry = libraryList->findData(tsne->knnLibrary);
    if (entry >= 0) {
        libraryList->setCurrentIndex(entry); // a change runs algorithmChanged
        return;
    }
    // The analysis names a library that is not listed, so it takes over the current entry; a code
    // outside the three handled here throws.
    const int32_t code = libraryList->currentData().toInt();
    if (code == KnnLibraryFlann)
        tsne->knnLibrary = KnnLibraryFlann;
    else if (code == KnnLibraryHnsw || code == KnnLibraryAnnoy)
        tsne->setAknnAlgorithm(code);
    else
        throw std::out_of_range("Invalid value set for KNN algorithm");
}

// Keeps the analysis's metric if the current library offers it. Otherwise the first metric in the
// refilled list is written to the analysis.
void TarnicLibAlgorithmSettings::metricStep()
{
    WQM_TsneAnalysis* tsne = tsneOf(analysis, "unsupported analysis type");
    const int entry = metricList->findData(tsne->knnMetric);
    if (entry >= 0)
        metricList->setCurrentIndex(entry);
    else
        tsne->setAknnMetric(metricList->currentData().toInt());
}

void TarnicLibAlgorithmSettings::parameterStep()
{
    tsneOf(analysis, "unsupported analysis type");
    // The two parameters belong to a library the list does not offer.
    const bool visible = libraryList->currentData().toInt() == KnnLibraryHnsw;
    // The casts give the list one element type; without them the mixed label and spin box pointers
    // would not deduce.
    for (QWidget* widget :
         {static_cast<QWidget*>(parameter1Label), static_cast<QWidget*>(parameter2Label),
          static_cast<QWidget*>(parameter1Box), static_cast<QWidget*>(parameter2Box)})
        widget->setVisible(visible);
}

// The library is stored before the metrics are refilled, and metricStep() runs after that, since
// it searches the new list. A metric that both libraries offer therefore survives the switch.
void TarnicLibAlgorithmSettings::algorithmChanged(int)
{
    WQM_TsneAnalysis* tsne = tsneOf(analysis, "Invalid KNN algorithm set");
    const int32_t code = libraryList->currentData().toInt();
    if (code == KnnLibraryFlann)
        tsne->knnLibrary = KnnLibraryFlann;
    else
        tsne->setAknnAlgorithm(code);
    fillMetrics(code);
    metricStep();
    parameterStep();
}

void TarnicLibAlgorithmSettings::metricChanged(int)
{
    tsneOf(analysis, "Invalid KNN metric set")->setAknnMetric(metricList->currentData().toInt());
}

// The box holds whole numbers from 1 to 48, while the analysis stores a double: 16 becomes 16.0.
void TarnicLibAlgorithmSettings::parameterP1Changed(int value)
{
    tsneOf(analysis, "Invalid KNN paramter set")->knnParameter1 = double(value);
}

void TarnicLibAlgorithmSettings::parameterP2Changed(int value)
{
    tsneOf(analysis, "Invalid KNN parameter 2 set")->knnParameter2 = double(value);
}

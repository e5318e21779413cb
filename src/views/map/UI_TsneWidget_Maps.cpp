#include "views/map/UI_TsneWidget.h"

#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/ui/Prompter.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "engine/tsne/TsneEmbedding.h"
#include "views/map/MapEmbeddingFile.h"
#include "views/map/UI_ScatterplotWidget.h"

#include <QPointer>

#include <algorithm>
#include <cstdio>

namespace {

void print(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

// The coordinates the analysis's next preparation gives its embedding: its input's points, or the
// points it has when the input is missing or empty (the preparation keeps them then).
size_t preparedCoordinateCount(const WQM_TsneAnalysis& analysis)
{
    const WQM_DerivedDataPoints* input = analysis.inputSelection;
    const size_t points =
        input && !input->points.empty() ? input->points.size() : size_t(analysis.pointCount);
    return points * size_t(std::max(analysis.dimensions, 0));
}

} // namespace

void UI_TsneWidget::reportMapNotLoaded(const QString& printed, const QString& explanation)
{
    print(printed + "\n");
    Prompter::current()->warning(this, QStringLiteral("Map Not Loaded"),
                                 explanation + QStringLiteral("\nThe map keeps what it showed."));
}

void UI_TsneWidget::loadMap(const QString& path)
{
    WQM_TsneAnalysis* analysis = tsneAnalysis();
    if (!m_scatterplot || !analysis)
        return;
    const MapEmbeddingFile map = readMapEmbeddingFile(path);

    if (map.status == MapEmbeddingFile::Status::Missing) {
        print(QStringLiteral("cannot open file ") + path + "\n");
        setVisibility(true);
        raise();
        // Its announcements come back to this dock through the hub; events handled inside them
        // may delete the dock, so nothing here follows the run.
        if (analysis->computeJointProbabilities() && analysis->initializeGradientDescent())
            analysis->embed();
        return;
    }
    if (map.status == MapEmbeddingFile::Status::Unreadable) {
        reportMapNotLoaded(
            QStringLiteral("cannot open file ") + path,
            QStringLiteral("The map file %1 cannot be read: %2.").arg(path, map.problem));
        return;
    }

    setVisibility(true);
    raise();
    const size_t expected = preparedCoordinateCount(*analysis);
    // Texts from the file and its path go in with one multi-argument arg(), so that a "%1" in
    // them stays as it is.
    if (map.values.size() != expected) {
        const size_t points =
            analysis->dimensions > 0 ? expected / size_t(analysis->dimensions) : 0;
        reportMapNotLoaded(
            QStringLiteral("sizes don't match %1 \t%2").arg(map.values.size()).arg(expected),
            QStringLiteral("The map file %1 holds %2 values, but the map of %3 points needs %4.")
                .arg(path, QString::number(map.values.size()), QString::number(points),
                     QString::number(expected)));
        return;
    }
    if (!map.allNumbers()) {
        QString field = QString::fromStdString(map.badFieldText);
        if (field.size() > 40)
            field = field.left(40) + QStringLiteral("...");
        reportMapNotLoaded(QStringLiteral("not a number at value %1 of %2: \"%3\"")
                               .arg(QString::number(map.firstBadField), path, field),
                           QStringLiteral("Value %1 of the map file %2 is not a number: \"%3\".")
                               .arg(QString::number(map.firstBadField + 1), path, field));
        return;
    }

    analysis->prepareData();
    if (!analysis->embedding || analysis->embedding->coordinates.size() != map.values.size())
        return;
    initComputation(analysis);
    std::copy(map.values.begin(), map.values.end(), analysis->embedding->coordinates.begin());
    const QPointer<UI_TsneWidget> alive(this);
    refreshPositions();
    if (alive)
        computationFinished(analysis);
}

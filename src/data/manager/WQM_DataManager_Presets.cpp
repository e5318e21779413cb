#include "data/manager/WQM_DataManager.h"

#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/util/ColorHelpers.h"

#include <QColor>
#include <QFile>
#include <QHash>
#include <QTextStream>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <string>

namespace {

enum class ListMode { None, Cells, Genes };

// The integer at the start of text (leading blanks and a sign allowed), 0 without one, clamped to
// the 32-bit range.
int32_t leadingInteger(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    const long long value = std::strtoll(bytes.constData(), nullptr, 10);
    return int32_t(std::clamp<long long>(value, std::numeric_limits<int32_t>::min(),
                                         std::numeric_limits<int32_t>::max()));
}

} // namespace

void WQM_DataManager::loadDatasetPresets()
{
    // Files the user opened come without a dataset, so there is no presets file to look for (and
    // none in the working directory).
    if (resourcePrefix.isEmpty())
        return;
    std::cout << "loading presets" << std::endl;
    QFile file(resourcePrefix + QStringLiteral("presets.txt"));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream stream(&file);
        stream.setCodec("UTF-8");
        readPresets(stream);
        file.close();
    }
    std::cout << "finished loading presets\n";
}

void WQM_DataManager::readPresets(QTextStream& stream)
{
    // For a name that occurs twice the later position wins.
    QHash<QString, uint64_t> itemRows;
    QHash<QString, int32_t> dimensionIndices;
    if (mergedHeader) {
        const QStringList& items = mergedHeader->itemNames();
        itemRows.reserve(items.size());
        for (int row = 0; row < items.size(); ++row)
            itemRows.insert(items[row], uint64_t(row));
        const auto& dimensions = mergedHeader->dimensions();
        for (size_t d = 0; d < dimensions.size(); ++d)
            dimensionIndices.insert(dimensions[d].longName, int32_t(d));
    }

    // Index into presets, or -1 while no "#preset" line has started one.
    int64_t current = -1;
    ListMode mode = ListMode::None;

    auto finishCurrent = [&] {
        if (current < 0)
            return;
        WQM_Preset& preset = presets[size_t(current)];
        if (preset.leaf)
            return;
        std::sort(preset.dimensions.begin(), preset.dimensions.end());
        if (!preset.cells.empty()) {
            WQM_DerivedDataPoints* selection = getDerivedDataPoints(preset.name, true);
            selection->setPoints(selection->name(), preset.cells);
        }
    };

    while (!stream.atEnd()) {
        const QString line = stream.readLine();
        if (line.isEmpty())
            continue;

        if (line.startsWith(QLatin1Char('#'))) {
            // The shortest prefixes that tell the keywords apart, in this order.
            if (line.startsWith(QLatin1String("#p"))) {
                finishCurrent();
                if (line.size() > 8) {
                    WQM_Preset preset;
                    preset.name = line.mid(8);
                    presets.push_back(preset);
                    current = int64_t(presets.size()) - 1;
                } else {
                    current = -1; // a preset without a name receives nothing
                }
            } else if (line.startsWith(QLatin1String("#ce"))) {
                mode = ListMode::Cells;
                continue;
            } else if (line.startsWith(QLatin1String("#g"))) {
                mode = ListMode::Genes;
                continue;
            } else if (current >= 0) {
                WQM_Preset& preset = presets[size_t(current)];
                if (line.startsWith(QLatin1String("#lev")))
                    preset.level = leadingInteger(line.mid(7));
                else if (line.startsWith(QLatin1String("#lea")))
                    preset.leaf = 1;
                else if (line.startsWith(QLatin1String("#co")))
                    preset.colour = line.mid(7);
            }
            mode = ListMode::None;
            continue;
        }

        if (mode == ListMode::Cells) {
            const auto row = itemRows.constFind(line);
            if (row == itemRows.constEnd())
                std::cout << "event " << line.toStdString() << " not found" << std::endl;
            else if (current >= 0)
                presets[size_t(current)].cells.push_back(PointRef{0, row.value()});
        } else if (mode == ListMode::Genes) {
            const auto index = dimensionIndices.constFind(line);
            if (index == dimensionIndices.constEnd())
                std::cout << "variable " << line.toStdString() << " not found" << std::endl;
            else if (current >= 0)
                presets[size_t(current)].dimensions.push_back(index.value());
        }
    }
    finishCurrent();

    buildPresetHierarchy();
}

void WQM_DataManager::buildPresetHierarchy()
{
    if (presets.empty())
        return;
    WQM_DerivedDataPoints* allPoints = getDerivedDataPoints(QStringLiteral("All Points"), true);

    int32_t deepest = 0;
    bool rootSeen = false;
    for (const WQM_Preset& preset : presets) {
        if (preset.level == 0) {
            if (rootSeen) {
                std::cout << "too many root level presets" << std::endl;
                return;
            }
            rootSeen = true;
        }
        deepest = std::max(deepest, preset.level);
    }
    // Every level below the root holds at least one preset, so a deeper level is a broken file,
    // and it must not make us create millions of empty cluster sets.
    if (uint64_t(deepest) > presets.size()) {
        std::cout << "preset level " << deepest << " deeper than the number of presets"
                  << std::endl;
        return;
    }

    std::vector<WQM_DerivedDataClusters*> levels(size_t(deepest), nullptr);
    for (int32_t j = 0; j < deepest; ++j)
        levels[size_t(j)] =
            getDerivedDataClusters(QStringLiteral("level") + QString::number(j), true);

    // The presets of each level below the root, in preset order, gathered in one pass.
    std::vector<std::vector<const WQM_Preset*>> levelMembers(static_cast<size_t>(deepest));
    for (const WQM_Preset& preset : presets) {
        if (preset.level > 0)
            levelMembers[size_t(preset.level - 1)].push_back(&preset);
    }

    // Each level writes only its own cluster set; nothing is announced inside the loop.
#pragma omp parallel for schedule(static)
    for (int32_t j = 0; j < deepest; ++j) {
        const std::vector<const WQM_Preset*>& members = levelMembers[size_t(j)];
        if (members.empty())
            continue;
        std::vector<std::vector<PointRef>> cells;
        cells.reserve(members.size());
        for (const WQM_Preset* preset : members)
            cells.push_back(preset->cells);
        WQM_DerivedDataClusters* level = levels[size_t(j)];
        level->notify = false;
        level->setClusters(cells, allPoints, {}, nullptr);
        level->notify = true;
        const size_t n = members.size();
        for (size_t i = 0; i < n; ++i) {
            const WQM_Preset& preset = *members[i];
            const std::string colour =
                preset.colour.isEmpty()
                    ? colorToHexString(QColor::fromHsvF(double(i) / double(n), 0.5, 1.0, 1.0))
                    : preset.colour.toStdString();
            level->setClusterNameColorAndId(int32_t(i), preset.name.toStdString(), colour,
                                            preset.leaf ? 1 : 0);
        }
    }
}

WQM_Preset* WQM_DataManager::findPreset(const QString& name)
{
    // The map hierarchy looks every inner preset up; presets are only ever appended.
    if (m_indexedPresets != presets.size()) {
        m_presetIndex.clear();
        m_presetIndex.reserve(int(presets.size()));
        for (size_t i = 0; i < presets.size(); ++i)
            if (!m_presetIndex.contains(presets[i].name))
                m_presetIndex.insert(presets[i].name, i);
        m_indexedPresets = presets.size();
    }
    const auto it = m_presetIndex.constFind(name);
    if (it != m_presetIndex.constEnd() && presets[it.value()].name == name)
        return &presets[it.value()];
    if (it == m_presetIndex.constEnd())
        return nullptr;
    // A preset renamed in place: look the name up the long way and index afresh next time.
    m_indexedPresets = size_t(-1);
    for (WQM_Preset& preset : presets)
        if (preset.name == name)
            return &preset;
    return nullptr;
}

QString WQM_DataManager::presetName(uint64_t index) const
{
    return index < presets.size() ? presets[size_t(index)].name : QString();
}

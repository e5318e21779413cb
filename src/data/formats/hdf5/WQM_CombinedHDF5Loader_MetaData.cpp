/*
 * Turns each file's "meta" group into the shared categories and brings their per-file value lists
 * to full length. readMetaData() handles one file: it finds or adds a category by name, translates
 * each cell's label and colour into an index of that category's common label table, and stores the
 * list in the file's slot. fillMissingMetaData() belongs after the last file, since it takes an
 * empty slot to mean that the file lacked the variable. mergeMetaDataForSingleEntry() joins the
 * slots into one, which lines up with the rows only once no slot is missing. Entry 0 is a
 * placeholder, so loops over variables start at 1.
 */
#include "data/formats/hdf5/WQM_CombinedHDF5Loader.h"

#include "data/formats/hdf5/ComparisonVariables.h"
#include "data/formats/hdf5/Hdf5Readers.h"
#include "data/model/DatasetKind.h"
#include "data/progress/ProgressReporter.h"

#include <QHash>
#include <QPair>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <locale.h>

namespace {

// The fixed categories of a multi-species comparison: the empty choice, then its variables.
constexpr size_t kComparisonCategoryCount = kComparisonVariableCount + 1;

// The same text that readMetaData() formats for the bytes 0, 0, 0, so a filler shares its index
// with a black empty label read from a file.
const QString kBlack = QStringLiteral("#000000");

// Labels are tested and converted in the C locale whatever the user's locale is.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

// True when strtod consumes the whole label: "12.5" passes, "12 cells" stops at the space and
// fails. An empty label passes with the value 0, so it does not make a category textual.
bool parsesWhole(const QString& label, double& value)
{
    const QByteArray text = label.toUtf8();
    char* end = nullptr;
    value = strtod_l(text.constData(), &end, cLocale());
    return *end == '\0';
}

void resetCategory(MetaDataCategory& category, const QString& name, size_t files)
{
    // Starting from a fresh object also drops old labels, colours and range. The numeric flag
    // starts at 1 because reading a file can only turn it off.
    category = MetaDataCategory();
    category.name = name;
    category.numeric = 1;
    category.values.assign(files, {});
}

// The label index of a (label, colour) pair, a new pair taking the next index and its colour.
uint64_t labelIndex(MetaDataCategory& category, const QString& label, const QString& color,
                    const uint8_t* rgb)
{
    // The map's size before the insertion is the next free index, so indices run from 0 without
    // gaps and labelColors keeps the colour of index i at bytes 3*i to 3*i+2. The third new pair
    // gets index 2 and bytes 6 to 8.
    auto [entry, added] =
        category.labelIndexMap.emplace(std::make_pair(label, color), category.labelIndexMap.size());
    if (added)
        category.labelColors.insert(category.labelColors.end(), rgb, rgb + 3);
    return entry->second;
}

// Recomputes the range over the lists of all files. It is meant for a numeric category, since the
// result of parsesWhole() is not looked at; without any value the old range stays.
void updateRange(MetaDataCategory& category)
{
    bool any = false;
    double low = 0.0, high = 0.0;
    for (const auto& list : category.values) {
        for (const MetaDataValue& value : list) {
            double number = 0.0;
            parsesWhole(value.label, number);
            if (!any || number < low)
                low = number;
            if (!any || number > high)
                high = number;
            any = true;
        }
    }
    if (any) {
        category.minimum = float(low);
        category.maximum = float(high);
    }
}

} // namespace

// Guarantees that entry 0 exists, because readMetaData() starts its search at entry 1.
void WQM_CombinedHDF5Loader::prepareCategories(uint64_t variables)
{
    if (m_datasetKind == MultiSpecies) {
        // Once per load: the fixed entries must keep the labels of the files read before.
        if (m_kindCategoriesReady)
            return;
        if (m_categories.size() < kComparisonCategoryCount)
            m_categories.resize(kComparisonCategoryCount);
        m_categories[0].name = QStringLiteral("<Select Meta-Data>");
        for (size_t c = 1; c < kComparisonCategoryCount; ++c)
            resetCategory(m_categories[c], QString::fromLatin1(kComparisonVariables[c - 1]),
                          m_files.size());
        m_kindCategoriesReady = true;
        return;
    }
    // A list that already has entries is kept as it is, and the files' variables are matched
    // against it by name.
    if (m_categories.empty()) {
        m_categories.reserve(variables + 1);
        m_categories.emplace_back();
        m_categories[0].name = QStringLiteral("<Select Meta-Data>");
    }
}

void WQM_CombinedHDF5Loader::readMetaData(InputFile& file)
{
    if (!file.group.nameExists("meta") || file.group.childObjType("meta") != H5O_TYPE_GROUP)
        return;
    H5::Group meta = file.group.openGroup("meta");
    const hsize_t count = meta.getNumObjs();
    if (count == 0)
        return;
    prepareCategories(count);

    // The file's position comes from its address, so `file` must be an element of m_files and not
    // a copy.
    const size_t t = size_t(&file - m_files.data());
    const uint64_t cells = cellCount(t);
    ProgressRun run(ProgressReporter::instance(), count,
                    QStringLiteral("Loading ") + file.baseName + QStringLiteral(" metadata "));
    ProgressReporter* progress = run.reporter();
    for (hsize_t k = 0; k < count; ++k) {
        const std::string objectName = objectNameByIndex(meta, k);
        const QString name = QString::fromStdString(objectName);
        QStringList labels;
        std::vector<uint8_t> colours;
        bool usable = false;
        if (meta.childObjType(objectName) == H5O_TYPE_GROUP) {
            H5::Group variable = meta.openGroup(objectName);
            // The lengths decide before anything is read: a compressed "c" may claim gigabytes.
            H5::DataSet dataSet;
            hsize_t labelCount = 0, colourCount = 0;
            // Each label needs three colour bytes: 500 labels go with exactly 1500 bytes, and 1501
            // fails the remainder test although 1501 / 3 is still 500.
            usable = openOneDimensionalDataSet(variable, "l", dataSet, labelCount) &&
                     openOneDimensionalDataSet(variable, "c", dataSet, colourCount) &&
                     colourCount % 3 == 0 && colourCount / 3 == labelCount;
            if (usable && labelCount != cells) {
                // Values are indexed by row: a list of another length would misplace every label.
                std::cout << "Meta-Data: " << objectName << " has " << labelCount << " labels for "
                          << cells << " cells, skipped" << std::endl;
                usable = false;
            }
            usable = usable && readStringDataSetHDF5(variable, "l", labels, true) &&
                     readDataSetHDF5(variable, "c", colours, H5::PredType::NATIVE_UINT8) &&
                     colours.size() == 3 * size_t(labels.size());
            variable.close();
        }
        if (!usable) {
            progress->setItemDone(k);
            continue;
        }

        // Entry 0 is the placeholder, never a variable of a file.
        auto found = std::find_if(m_categories.begin() + 1, m_categories.end(),
                                  [&](const MetaDataCategory& c) { return c.name == name; });
        size_t index = size_t(found - m_categories.begin());
        if (found == m_categories.end()) {
            if (m_datasetKind == MultiSpecies)
                std::cout << "Meta-Data: \"" << objectName << "\" was not found " << std::endl;
            else if (t > 0)
                std::cout << "Meta-Data: " << objectName << " was not found " << std::endl;
            m_categories.emplace_back();
            // emplace_back() may move the whole list in memory, which invalidates `found`, so from
            // here on the category is reached by its index.
            index = m_categories.size() - 1;
            resetCategory(m_categories[index], name, m_files.size());
            if (t > 0) {
                // The files before this one did not have the variable: they get the empty label.
                MetaDataCategory& category = m_categories[index];
                static const uint8_t black[3] = {0, 0, 0};
                const uint64_t empty = labelIndex(category, QString(), kBlack, black);
                for (size_t l = 0; l < t; ++l)
                    category.values[l].assign(cellCount(l),
                                              MetaDataValue{QString(), kBlack, empty});
            }
        }
        MetaDataCategory& category = m_categories[index];
        // A category taken over from the caller can have fewer lists than there are files.
        if (category.values.size() < m_files.size())
            category.values.resize(m_files.size());

        std::vector<MetaDataValue> values(labels.size());
        struct Known
        {
            QString color;
            uint64_t index;
        };
        // Labels repeat across many cells: each pair is formatted and looked up once.
        QHash<QPair<QString, uint32_t>, Known> known;
        // The flag carries over from the files before: one label that is no number keeps the
        // category textual for the rest of the load.
        bool numeric = category.numeric != 0;
        for (int i = 0; i < labels.size(); ++i) {
            const uint8_t* rgb = colours.data() + 3 * size_t(i);
            // Red 255, green 128 and blue 0 pack to 0xFF8000, and the colour text becomes
            // "#FF8000".
            const uint32_t packed = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
            auto pair = known.find(qMakePair(labels[i], packed));
            if (pair == known.end()) {
                const QString color = QString::asprintf("#%02X%02X%02X", rgb[0], rgb[1], rgb[2]);
                pair = known.insert(qMakePair(labels[i], packed),
                                    Known{color, labelIndex(category, labels[i], color, rgb)});
                double number = 0.0;
                numeric = numeric && parsesWhole(labels[i], number);
            }
            values[size_t(i)] = MetaDataValue{labels[i], pair->color, pair->index};
        }
        // The list must be in its slot before updateRange() runs, which scans the stored lists and
        // not the local one.
        category.values[t] = std::move(values);
        category.numeric = numeric ? 1 : 0;
        if (numeric)
            updateRange(category);
        progress->setItemDone(k);
    }
    run.finish();
    meta.close();
}

void WQM_CombinedHDF5Loader::fillMissingMetaData()
{
    for (size_t c = 1; c < m_categories.size(); ++c) {
        MetaDataCategory& category = m_categories[c];
        if (category.values.size() < m_files.size())
            category.values.resize(m_files.size());
        for (size_t l = 0; l < m_files.size(); ++l) {
            // A file without cells also gets past this test and receives a list of length zero.
            if (!category.values[l].empty())
                continue;
            std::cout << "Adding empty meta-data for " << category.name.toStdString()
                      << " for file " << l << std::endl;
            MetaDataValue filler;
            bool found = false;
            // A label the category already uses for a missing value is preferred, so that filling
            // adds no further entry to the label table. The first match in map order is taken.
            for (const auto& [key, index] : category.labelIndexMap) {
                if (key.first.isEmpty() || key.first == QLatin1String("NA") ||
                    key.first == QLatin1String("N/A")) {
                    filler = MetaDataValue{key.first, key.second, index};
                    found = true;
                    break;
                }
            }
            // Otherwise the empty label joins the table. This happens once per category, as the
            // search above finds it for the next file.
            if (!found) {
                static const uint8_t black[3] = {0, 0, 0};
                filler = MetaDataValue{QString(), kBlack,
                                       labelIndex(category, QString(), kBlack, black)};
            }
            category.values[l].assign(cellCount(l), filler);
        }
    }
}

// The one entry's rows are the files' cells in file order, so its single list is theirs joined.
void WQM_CombinedHDF5Loader::mergeMetaDataForSingleEntry()
{
    // With files of 3 and 2 cells, the second file's first value lands at row 3. Label indices
    // stay valid because the lists of a category share one label table.
    for (size_t c = 1; c < m_categories.size(); ++c) {
        std::vector<MetaDataValue> merged;
        for (auto& list : m_categories[c].values)
            merged.insert(merged.end(), std::make_move_iterator(list.begin()),
                          std::make_move_iterator(list.end()));
        m_categories[c].values.clear();
        m_categories[c].values.push_back(std::move(merged));
    }
}

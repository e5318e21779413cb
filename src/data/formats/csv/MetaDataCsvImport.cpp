/*
 * Turns the columns of a CSV table into categories whose values are stored per file and per item.
 * The entry point reads the table, then builds a mapping from items to lines by a given key
 * column, by position or by searching the first columns, and passes both to a one-shot import
 * object. That object handles colour columns first, because they claim their label columns, and
 * then makes plain categories of the columns left over. Everything it builds stays in its own
 * lists until a final commit writes to the data manager. Mapping entries of -1 stand for items
 * without a line, and the later steps rely on no entry exceeding the table.
 */
#include "data/formats/csv/MetaDataCsvImport.h"

#include "data/formats/csv/WQM_CsvTable.h"
#include "data/manager/WQM_DataManager.h"
#include "data/progress/ProgressReporter.h"
#include "data/util/AsciiCase.h"
#include "data/util/ColorHelpers.h"
#include "data/util/NumberFormat.h"
#include "data/util/TextNumbers.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>

namespace {

// Doubles as a request and a result: passed in, it asks for line i to describe item i; returned by
// findMetaDataKeyColumn, it says that no column was found. It is also the smallest key column
// importMetaDataCsv accepts.
constexpr int kSearchByPosition = -2;

// The cells of the transposed table: file column c, meta-data line i.
class MetaDataTable
{
public:
    // Keeps the pointer and a reference to the row names without copying, so the table and the
    // cell array must outlive this object. A null `cells` is acceptable as long as cell() is not
    // called.
    MetaDataTable(const WQM_CsvTable& table, const std::string* cells)
        : m_cells(cells), m_columns(table.rowCount), m_lines(table.columnCount),
          m_titles(table.rowNames)
    {
    }
    uint64_t columns() const { return m_columns; }
    uint64_t lines() const { return m_lines; }
    const std::string& title(uint64_t column) const { return m_titles[column]; }
    const std::string& cell(uint64_t column, uint64_t line) const
    {
        return m_cells[column * m_lines + line];
    }

private:
    const std::string* m_cells;
    uint64_t m_columns;
    uint64_t m_lines;
    const std::vector<std::string>& m_titles;
};

// A file without a header counts as having no items, so loops over it do nothing.
uint64_t itemCount(const WQM_FileEntry& file)
{
    return file.header() ? uint64_t(file.header()->itemNames().size()) : 0;
}

// The item names of every loaded file, UTF-8 and ASCII-folded.
std::vector<std::vector<std::string>> foldedItemNames(const std::vector<WQM_FileEntry>& files)
{
    std::vector<std::vector<std::string>> names(files.size());
    for (size_t f = 0; f < files.size(); ++f) {
        names[f].resize(itemCount(files[f]));
        const auto count = int64_t(names[f].size());
        // Read through a const reference, so indexing inside the parallel loop does not detach the
        // implicitly shared list. Each thread writes its own elements of the already sized vector.
        const QStringList& items =
            files[f].header() ? files[f].header()->itemNames() : QStringList();
#pragma omp parallel for schedule(static)
        for (int64_t i = 0; i < count; ++i)
            names[f][size_t(i)] = asciiLower(items[int(i)].toStdString());
    }
    return names;
}

// Folded key cell -> the first line holding it.
std::unordered_map<std::string, int64_t> firstLineOfKey(const MetaDataTable& table, uint64_t column)
{
    std::unordered_map<std::string, int64_t> first;
    first.reserve(table.lines());
    for (uint64_t line = 0; line < table.lines(); ++line)
        first.emplace(asciiLower(table.cell(column, line)), int64_t(line));
    return first;
}

// `name` must already be folded with asciiLower, as the keys are; -1 means that no line has it.
int64_t lineOf(const std::unordered_map<std::string, int64_t>& first, const std::string& name)
{
    const auto found = first.find(name);
    return found == first.end() ? -1 : found->second;
}

// Accepts exactly '#' and six hex digits in either case: "#12aB9F" passes, "#fff" and "red" do
// not.
bool isColorValue(const std::string& text)
{
    if (text.size() != 7 || text[0] != '#')
        return false;
    return std::all_of(text.begin() + 1, text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// Numeric labels are coloured along the ramp; "nan" and "inf" parse, but have no place on it.
bool isFiniteNumber(const std::string& text)
{
    return isNumber(text) && std::isfinite(parseDouble(text.c_str()));
}

float labelValue(const std::string& label)
{
    return float(parseDouble(label.c_str()));
}

// The argument order matters: comparisons with NaN are false, so std::min and std::max return
// their first argument and a NaN leaves the range as it is.
void widen(MetaDataCategory& category, float value)
{
    category.minimum = std::min(category.minimum, value);
    category.maximum = std::max(category.maximum, value);
}

// The label order of the plain categories: numericAwareLess, with texts that it holds equivalent
// ("1" and "1.0") told apart byte-wise, so distinct texts stay distinct labels.
struct LabelKey
{
    // In sorting order.
    enum Kind { Number, NotANumber, Text };

    explicit LabelKey(const std::string& text) : text(text)
    {
        if (isNumber(text)) {
            value = parseDouble(text.c_str());
            // NaN gets a kind of its own because it compares false with all numbers; mixed in with
            // them it would break the strict ordering std::sort needs.
            kind = std::isnan(value) ? NotANumber : Number;
        }
    }
    bool operator<(const LabelKey& other) const
    {
        // Numbers come first, by value, so "2" precedes "10"; equal values fall through to the
        // text, so "1" precedes "1.0". Two keys are equivalent only when their texts are the same.
        if (kind != other.kind)
            return kind < other.kind;
        if (kind == Number && value != other.value)
            return value < other.value;
        return text < other.text;
    }
    std::string text;
    Kind kind = Text;
    double value = 0.0;
};

// A category's (label, colour) pair gets the next label index and its colour bytes.
uint64_t addPair(MetaDataCategory& category, const QString& label, const QString& color)
{
    const auto key = std::make_pair(label, color);
    const auto found = category.labelIndexMap.find(key);
    if (found != category.labelIndexMap.end())
        return found->second;
    // The index is the map's size before insertion, so indices run from 0 without gaps and the new
    // label's three colour bytes are appended in the same order. In an existing category the
    // numbering continues after its last label. A pair already present returns its index and adds
    // no bytes.
    const uint64_t index = category.labelIndexMap.size();
    category.labelIndexMap.emplace(key, index);
    const QColor rgb(color);
    category.labelColors.push_back(uint8_t(rgb.red()));
    category.labelColors.push_back(uint8_t(rgb.green()));
    category.labelColors.push_back(uint8_t(rgb.blue()));
    return index;
}

// Starts as numeric until a label proves otherwise, with the range inverted so that the first
// widen() sets both ends.
MetaDataCategory newCategory(const std::string& name)
{
    MetaDataCategory category;
    category.name = QString::fromStdString(name);
    category.numeric = 1;
    category.minimum = std::numeric_limits<float>::max();
    category.maximum = -std::numeric_limits<float>::max();
    return category;
}

// Which of a column's lines items refer to, and whether some item is left unmatched.
struct MappingUse
{
    std::vector<uint8_t> lineUsed;
    bool unmatched = false;
};

// Negative and too large entries both count as unmatched. Labels are later collected from used
// lines only, so a text found just on lines without a loaded item does not become a label.
MappingUse mappingUse(const MetaDataMapping& mapping, uint64_t lines)
{
    MappingUse use;
    use.lineUsed.assign(lines, 0);
    for (const auto& file : mapping) {
        for (const int64_t line : file) {
            if (line >= 0 && uint64_t(line) < lines)
                use.lineUsed[size_t(line)] = 1;
            else
                use.unmatched = true;
        }
    }
    return use;
}

// The working state of one import: categories are changed and built here and handed to the data
// manager only at the end, so the manager's list is never seen half-done (the progress display
// processes events) and an import that fails leaves it as it was.
class MetaDataImport
{
public:
    // The mapping is copied so that it can be corrected here, while the manager and the table are
    // held by reference and must outlive the import.
    MetaDataImport(WQM_DataManager& manager, const MetaDataTable& table,
                   const MetaDataMapping& mapping, const QString& missingLabel)
        : m_manager(manager), m_table(table), m_mapping(mapping),
          m_missingLabel(missingLabel.toStdString())
    {
        // A mapping entry outside the table (it cannot come from the matching) is unmatched.
        for (auto& file : m_mapping)
            for (int64_t& line : file)
                if (line >= 0 && uint64_t(line) >= table.lines())
                    line = -1;
        // Must follow the correction above. Later loops test just for a negative line before
        // indexing per-line vectors.
        m_use = mappingUse(m_mapping, table.lines());
    }

    // Meant to be called once, since commit() moves the results out. A negative keyColumn excludes
    // no column, so with matching by position all columns can become categories.
    bool run(int keyColumn)
    {
        reportMatches();
        std::vector<bool> used(m_table.columns(), false);
        if (keyColumn >= 0)
            used[size_t(keyColumn)] = true;
        // Runs before the plain columns because addColoredCategory marks the label column it picks
        // as used; otherwise that column would also become a plain category.
        for (const auto& colorColumn : findColorColumns(keyColumn, used))
            addColoredCategory(colorColumn.first, colorColumn.second, used);
        for (uint64_t i = 0; i < m_table.columns(); ++i) {
            if (used[size_t(i)])
                continue;
            std::cout << "\r " << i << " / " << m_table.columns();
            addPlainCategory(i);
        }
        std::cout << std::endl;
        commit();
        // commit() moved the elements of m_added but left its size unchanged, so empty() still
        // tells whether categories were added.
        return m_colored || !m_added.empty();
    }

private:
    // Items without meta-data, and lines that describe no loaded item, are skipped; say how many.
    void reportMatches() const
    {
        uint64_t items = 0;
        uint64_t matched = 0;
        for (const auto& file : m_mapping) {
            items += file.size();
            matched += uint64_t(
                std::count_if(file.begin(), file.end(), [](int64_t line) { return line >= 0; }));
        }
        const auto unused = std::count(m_use.lineUsed.begin(), m_use.lineUsed.end(), 0);
        std::cout << "meta-data for " << matched << " of " << items << " items; " << unused
                  << " of " << m_table.lines() << " lines name no loaded item" << std::endl;
    }

    // (base name, column) of every column of colour values, in column order.
    std::vector<std::pair<std::string, uint64_t>> findColorColumns(int keyColumn,
                                                                   std::vector<bool>& used) const
    {
        std::vector<std::pair<std::string, uint64_t>> colorColumns;
        // Without lines, the test below would hold for every column and take them all as colour
        // columns.
        if (m_table.lines() == 0)
            return colorColumns;
        for (uint64_t c = 0; c < m_table.columns(); ++c) {
            if (keyColumn >= 0 && c == uint64_t(keyColumn))
                continue;
            bool colors = true;
            // Stops at the first cell that is no colour. All lines are tested, including those
            // that no item uses.
            for (uint64_t line = 0; line < m_table.lines() && colors; ++line)
                colors = isColorValue(m_table.cell(c, line));
            if (!colors)
                continue;
            const std::string& title = m_table.title(c);
            const std::string suffix = "_color";
            // "cluster_color" gives the base "cluster", and "tint" without the suffix gives
            // "tint". In "a_color_b" the suffix is not at the end, so the column is left to the
            // plain categories.
            const size_t at = title.rfind(suffix);
            std::string base;
            if (at == std::string::npos)
                base = title;
            else if (at + suffix.size() == title.size())
                base = title.substr(0, at);
            else
                continue;
            // Marked even if no label column turns up later; such a colour column then yields no
            // category at all.
            used[size_t(c)] = true;
            colorColumns.emplace_back(base, c);
        }
        return colorColumns;
    }

    // Tries the candidate names in order of preference, each over all columns: for "type_color", a
    // column "type_label" wins over "type" even if "type" comes first. Returns -1 when none
    // matches. The key column may be chosen as well.
    int64_t findLabelColumn(const std::string& base, uint64_t colorColumn) const
    {
        for (const std::string& candidate : {base + "_label", base, base + "_id"}) {
            for (uint64_t j = 0; j < m_table.columns(); ++j) {
                // A colour column without the suffix has its own title as base and would otherwise
                // find itself.
                if (j == colorColumn)
                    continue;
                std::cout << "\r" << j << " / " << m_table.columns() << "       ";
                if (m_table.title(j) == candidate)
                    return int64_t(j);
            }
        }
        return -1;
    }

    // The category of that name the import works on: a copy of the manager's (the first of that
    // name), or one this import added.
    MetaDataCategory* existingCategory(const QString& name)
    {
        // Copies come first, so a second colour column for the same name continues from the first
        // one's changes instead of starting from the manager's state again.
        for (auto& changed : m_changed)
            if (changed.second.name == name)
                return &changed.second;
        // Entry 0 is the "<Select Meta-Data>" placeholder, not a category to colour.
        for (size_t c = 1; c < m_manager.metaData.size(); ++c) {
            if (m_manager.metaData[c].name == name) {
                m_changed.emplace_back(c, m_manager.metaData[c]);
                // Points into a vector, so the pointer holds only until another category is
                // appended to it; callers use it at once.
                return &m_changed.back().second;
            }
        }
        for (MetaDataCategory& category : m_added)
            if (category.name == name)
                return &category;
        return nullptr;
    }

    // The distinct (label, colour) pairs of a label and a colour column, over the lines items
    // refer to, and the pair of every such line. The pair of unmatched items (the empty label
    // and black) is one of them when some item is unmatched.
    struct ColoredPairs
    {
        std::vector<QString> labels;
        std::vector<QString> colors;
        std::vector<uint8_t> finite;
        // Pair id per line. Lines without an item keep 0, which may be some other pair's id, so
        // this may be read for used lines only.
        std::vector<uint32_t> lineAt;
        uint32_t unmatched = 0;
    };

    // Gives each distinct pair a dense id, so that text conversion and number parsing happen once
    // per pair rather than once per item.
    ColoredPairs coloredPairs(uint64_t labelColumn, uint64_t colorColumn) const
    {
        ColoredPairs pairs;
        std::unordered_map<std::string, uint32_t> pairOf;
        auto pairId = [&](const std::string& label, const std::string& color) {
            // The '\0' separates the two texts in the key. The id is the number of pairs so far
            // and indexes labels, colors and finite, which therefore must grow together.
            const auto inserted =
                pairOf.emplace(label + '\0' + color, uint32_t(pairs.labels.size()));
            if (inserted.second) {
                pairs.labels.push_back(QString::fromStdString(label));
                pairs.colors.push_back(QString::fromStdString(color));
                pairs.finite.push_back(isFiniteNumber(label));
            }
            return inserted.first->second;
        };
        pairs.lineAt.assign(m_table.lines(), 0);
        for (uint64_t line = 0; line < m_table.lines(); ++line)
            if (m_use.lineUsed[size_t(line)])
                pairs.lineAt[size_t(line)] =
                    pairId(m_table.cell(labelColumn, line), m_table.cell(colorColumn, line));
        if (m_use.unmatched)
            pairs.unmatched = pairId(std::string(), "#000000");
        return pairs;
    }

    // Either fills gaps in a category of the same name or builds a new one. Without a label column
    // nothing is added.
    void addColoredCategory(const std::string& base, uint64_t colorColumn, std::vector<bool>& used)
    {
        const int64_t labelColumn = findLabelColumn(base, colorColumn);
        if (labelColumn < 0)
            return;
        used[size_t(labelColumn)] = true;
        const ColoredPairs pairs = coloredPairs(uint64_t(labelColumn), colorColumn);

        if (MetaDataCategory* category = existingCategory(QString::fromStdString(base))) {
            colorExistingCategory(*category, pairs);
            return;
        }

        // Label indices in the order the pairs first appear, file by file and item by item.
        MetaDataCategory category = newCategory(base);
        // Caches the label index of each pair id, with -1 for not yet assigned, so addPair and its
        // map lookup run once per pair.
        std::vector<int64_t> indexOf(pairs.labels.size(), -1);
        category.values.resize(m_mapping.size());
        for (size_t f = 0; f < m_mapping.size(); ++f) {
            std::vector<MetaDataValue>& values = category.values[f];
            values.resize(m_mapping[f].size());
            for (size_t i = 0; i < values.size(); ++i) {
                const int64_t line = m_mapping[f][i];
                const uint32_t id = line < 0 ? pairs.unmatched : pairs.lineAt[size_t(line)];
                if (indexOf[id] < 0) {
                    indexOf[id] = int64_t(addPair(category, pairs.labels[id], pairs.colors[id]));
                    if (!pairs.finite[id])
                        category.numeric = 0;
                }
                values[i] = {pairs.labels[id], pairs.colors[id], uint64_t(indexOf[id])};
            }
        }
        // A single label tells no items apart, so the category is dropped; its columns stay marked
        // as used.
        if (category.labelIndexMap.size() <= 1)
            return;
        // Waits until all pairs are seen, since one label that is not a finite number makes the
        // range pointless.
        if (category.numeric)
            for (const auto& pair : category.labelIndexMap)
                widen(category, labelValue(pair.first.first.toStdString()));
        m_added.push_back(std::move(category));
    }

    // Fills in only items whose label is still empty; existing labels and unmatched items stay
    // untouched. This lets tables for different subsets of items complete one category in
    // successive imports.
    void colorExistingCategory(MetaDataCategory& category, const ColoredPairs& pairs)
    {
        std::vector<int64_t> indexOf(pairs.labels.size(), -1);
        // The category may cover fewer files or items than are loaded now, so both loops stop at
        // the shorter side.
        for (size_t f = 0; f < std::min(category.values.size(), m_mapping.size()); ++f) {
            std::vector<MetaDataValue>& values = category.values[f];
            for (size_t i = 0; i < std::min(values.size(), m_mapping[f].size()); ++i) {
                const int64_t line = m_mapping[f][i];
                if (line < 0 || !values[i].label.isEmpty())
                    continue;
                const uint32_t id = pairs.lineAt[size_t(line)];
                if (indexOf[id] < 0)
                    indexOf[id] = int64_t(addPair(category, pairs.labels[id], pairs.colors[id]));
                // One filled-in label that is not a finite number ends the category's numeric
                // state, even if its earlier labels were all numbers.
                if (!pairs.finite[id])
                    category.numeric = 0;
                values[i] = {pairs.labels[id], pairs.colors[id], uint64_t(indexOf[id])};
                m_colored = true;
            }
        }
        if (!category.numeric)
            return;
        // Goes over old and new values alike; the range can grow but not shrink.
        for (const auto& file : category.values)
            for (const MetaDataValue& value : file)
                widen(category, labelValue(value.label.toStdString()));
    }

    // Works on ids of distinct texts: collect them, sort them, decide whether they are numeric,
    // then colour them and hand the finished values to the items. For cells "10", "2", "2" the ids
    // are 0 and 1, the sorted order is 1, 0, and "2" gets label index 0 before "10" with 1.
    void addPlainCategory(uint64_t column)
    {
        MetaDataCategory category = newCategory(m_table.title(column));

        // The distinct labels of the lines items refer to, and the empty label for the items
        // that none describes.
        std::unordered_map<std::string, uint32_t> labelOf;
        // Lines without an item keep 0 and are not looked up later, because no mapping entry
        // points to them.
        std::vector<uint32_t> lineLabel(m_table.lines(), 0);
        std::vector<LabelKey> keys;
        auto labelId = [&](const std::string& text) {
            const auto inserted = labelOf.emplace(text, uint32_t(keys.size()));
            if (inserted.second)
                keys.emplace_back(text);
            return inserted.first->second;
        };
        for (uint64_t line = 0; line < m_table.lines(); ++line)
            if (m_use.lineUsed[size_t(line)])
                lineLabel[size_t(line)] = labelId(m_table.cell(column, line));
        if (m_use.unmatched)
            labelId(std::string());

        // Captures `keys` by reference, so it also works for the id appended further down.
        const auto byKey = [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; };
        std::vector<uint32_t> order(keys.size());
        for (uint32_t k = 0; k < order.size(); ++k)
            order[k] = k;
        std::sort(order.begin(), order.end(), byKey);
        // Numbers sort first, so the range may already be widened when a text clears `numeric`;
        // below, the range is used only if the category is still numeric.
        for (const uint32_t k : order) {
            if (!category.numeric)
                break;
            if (!isFiniteNumber(keys[k].text))
                category.numeric = 0;
            else
                widen(category, labelValue(keys[k].text));
        }

        // A numeric category always has the empty label: its missing values carry it.
        std::vector<bool> removed(keys.size(), false);
        // The missing label is compared as exact text, so "-1" does not cover "-1.0". As all
        // labels are finite numbers here, it can take effect only if it is such a number itself.
        if (category.numeric) {
            const auto missing = labelOf.find(m_missingLabel);
            if (!m_missingLabel.empty() && missing != labelOf.end())
                removed[missing->second] = true;
            if (!labelOf.count(std::string())) {
                const uint32_t empty = labelId(std::string());
                // Keeps `removed` as long as `keys`, which labelId has just extended.
                removed.push_back(false);
                // Inserts at the sorted position, which spares a second sort. A label added here
                // comes after the numeric test and the range, so it affects neither.
                order.insert(std::upper_bound(order.begin(), order.end(), empty, byKey), empty);
            }
        }
        // Present whenever an item carries it: unmatched items exist, or a numeric category.
        const auto emptyLabel = labelOf.find(std::string());
        const uint32_t emptyId = emptyLabel == labelOf.end() ? 0 : emptyLabel->second;
        std::vector<uint32_t> labels;
        for (const uint32_t k : order)
            if (!removed[k])
                labels.push_back(k);

        // Colours and label indices in label order.
        const bool ramp = category.numeric && category.minimum != category.maximum;
        std::vector<MetaDataValue> valueOf(keys.size());
        // Positions are rounded to hundredths: few distinct colours for many labels.
        std::map<float, QString> rampColors;
        for (size_t p = 0; p < labels.size(); ++p) {
            const std::string& text = keys[labels[p]].text;
            QString name;
            if (ramp) {
                // In a range from 0 to 1000, the labels 10 and 11 both round to 0.01 and share one
                // colour; they remain separate labels because the pair includes the text.
                const float position = roundToDecimals((labelValue(text) - category.minimum) /
                                                           (category.maximum - category.minimum),
                                                       2);
                QString& known = rampColors[position];
                if (known.isEmpty())
                    known = QString::fromStdString(colorToHexString(colorFromTable(position)));
                name = known;
            } else {
                // Four labels get the hues 0, 0.25, 0.5 and 0.75. Dividing by the count keeps the
                // last one below 1, which would be the same red as 0.
                name = QString::fromStdString(colorToHexString(QColor::fromHsvF(
                    std::min(double(p) / double(labels.size()), 1.0), 1.0, 1.0, 1.0)));
            }
            const QString label = QString::fromStdString(text);
            valueOf[labels[p]] = {label, name, addPair(category, label, name)};
        }
        // Has to follow the loop above, which fills in the empty label's value. Items with the
        // missing label then share that value, index included.
        for (size_t k = 0; k < keys.size(); ++k)
            if (removed[k])
                valueOf[k] = valueOf[emptyId];

        // Sequential: the values share their label texts, and copying them from several threads
        // at once contends for the shared reference counts; one pass takes milliseconds.
        category.values.resize(m_mapping.size());
        for (size_t f = 0; f < m_mapping.size(); ++f) {
            std::vector<MetaDataValue>& values = category.values[f];
            const std::vector<int64_t>& mapping = m_mapping[f];
            values.resize(mapping.size());
            for (size_t i = 0; i < values.size(); ++i) {
                const int64_t line = mapping[i];
                // The same choice for each item: unmatched items take the empty label's value,
                // others that of their line.
                values[i] = valueOf[line < 0 ? emptyId : lineLabel[size_t(line)]];
            }
        }

        // A column of nothing but "3" is kept, because the added empty label makes two. If "3" is
        // also the missing label, just the empty one is left and the column is dropped.
        if (category.labelIndexMap.size() > 1)
            m_added.push_back(std::move(category));
    }

    // The stored positions are still valid because nothing in the import has altered the manager's
    // list before this point. Replacements come first, then the new categories are appended in the
    // order they were built.
    void commit()
    {
        for (auto& changed : m_changed)
            m_manager.metaData[changed.first] = std::move(changed.second);
        for (MetaDataCategory& category : m_added)
            m_manager.metaData.push_back(std::move(category));
    }

    WQM_DataManager& m_manager;
    const MetaDataTable& m_table;
    MetaDataMapping m_mapping;
    std::string m_missingLabel;
    MappingUse m_use;
    std::vector<std::pair<size_t, MetaDataCategory>> m_changed;
    std::vector<MetaDataCategory> m_added;
    bool m_colored = false;
};

} // namespace

// Takes the first candidate that passes, even if a later one would match more items. The mapping
// is cleared at the start, so callers can recognise failure by its being empty.
int findMetaDataKeyColumn(const WQM_CsvTable& table, const std::string* cells,
                          MetaDataMapping& mapping)
{
    mapping.clear();
    const WQM_DataManager* manager = WQM_DataManager::instance();
    if (!manager->mergedHeader || !cells)
        return kSearchByPosition;
    const MetaDataTable metaData(table, cells);

    // All items of all files: the merged header's event count is one file's count when the
    // files are of equal size.
    uint64_t itemTotal = 0;
    for (const WQM_FileEntry& file : manager->files)
        itemTotal += itemCount(file);

    // Folded once and reused for all candidates, unlike synchronizeMetaData, which needs the names
    // for one column and folds them as it goes.
    const std::vector<std::vector<std::string>> names = foldedItemNames(manager->files);
    for (uint64_t candidate = 0; candidate < std::min<uint64_t>(3, metaData.columns());
         ++candidate) {
        const std::unordered_map<std::string, int64_t> first = firstLineOfKey(metaData, candidate);
        MetaDataMapping candidateMapping(names.size());
        uint64_t matches = 0;
        for (size_t f = 0; f < names.size(); ++f) {
            std::vector<int64_t>& lines = candidateMapping[f];
            lines.resize(names[f].size());
            const auto count = int64_t(lines.size());
#pragma omp parallel for schedule(static) reduction(+ : matches)
            // Threads share `first` for reading and write separate elements; the reduction adds up
            // their match counts.
            for (int64_t i = 0; i < count; ++i) {
                lines[size_t(i)] = lineOf(first, names[f][size_t(i)]);
                matches += lines[size_t(i)] >= 0 ? 1 : 0;
            }
        }
        // Strictly more than half: of 10 items, 5 matches fail and 6 pass. Without items, 0 > 0
        // fails too.
        if (double(matches) > 0.5 * double(itemTotal)) {
            mapping = std::move(candidateMapping);
            return int(candidate);
        }
    }
    return kSearchByPosition;
}

// Applies no minimum of matches: a column the user names is taken even if few items are found in
// it.
void synchronizeMetaData(int keyColumn, const WQM_CsvTable& table, const std::string* cells,
                         MetaDataMapping& mapping)
{
    const WQM_DataManager* manager = WQM_DataManager::instance();
    // One entry per file even if the column is invalid, so the mapping is then filled with -1
    // rather than empty.
    mapping.assign(manager->files.size(), {});
    const MetaDataTable metaData(table, cells);
    const bool valid = cells && keyColumn >= 0 && uint64_t(keyColumn) < metaData.columns();
    // An invalid column leaves this map empty, and every lookup below then gives -1.
    const std::unordered_map<std::string, int64_t> first =
        valid ? firstLineOfKey(metaData, uint64_t(keyColumn))
              : std::unordered_map<std::string, int64_t>();

    for (size_t f = 0; f < manager->files.size(); ++f) {
        const WQM_FileEntry& file = manager->files[f];
        std::vector<int64_t>& lines = mapping[f];
        lines.assign(itemCount(file), -1);
        const QStringList& items = file.header() ? file.header()->itemNames() : QStringList();
        const std::unique_ptr<LoopProgress> progress = ProgressReporter::loop(
            lines.size(), QStringLiteral("synchronizing data and meta-data "));
        const auto count = int64_t(lines.size());
#pragma omp parallel for schedule(dynamic, 256)
        for (int64_t i = 0; i < count; ++i) {
            lines[size_t(i)] = lineOf(first, asciiLower(items[int(i)].toStdString()));
            progress->setItemDone(uint64_t(i));
        }
        progress->close();
    }
}

// Checks come before any category is built: loaded data, a readable table, a key column in range
// and a usable mapping.
bool importMetaDataCsv(const QString& path, int keyColumn, const QString& missingLabel)
{
    WQM_DataManager* manager = WQM_DataManager::instance();
    if (!manager->mergedHeader)
        return false;
    // Entry 0 has to be the placeholder, because the search for existing categories starts at 1.
    if (manager->metaData.empty()) {
        manager->metaData.emplace_back();
        manager->metaData.back().name = QStringLiteral("<Select Meta-Data>");
    }

    WQM_CsvTable table;
    table.path = path;
    table.separator = ',';
    table.headerRow = true;
    table.rowNameColumn = false;
    table.transpose = true;
    const std::unique_ptr<std::string[]> cells = table.readStrings();
    if (!cells)
        return false;
    // Refers to `table` and `cells`, which therefore stay alive until the import has run.
    const MetaDataTable metaData(table, cells.get());
    // Needed before the import, which uses a non-negative key column as an index without checking.
    // The message counts from 1: keyColumn 5 is reported as column 6.
    if (keyColumn < kSearchByPosition ||
        (keyColumn >= 0 && uint64_t(keyColumn) >= metaData.columns())) {
        std::cout << "no column " << keyColumn + 1 << " in " << path.toStdString() << std::endl;
        return false;
    }

    MetaDataMapping mapping;
    if (keyColumn >= 0) {
        synchronizeMetaData(keyColumn, table, cells.get(), mapping);
    } else if (keyColumn == kSearchByPosition && manager->files.size() == 1) {
        // Line i describes item i; items beyond the lines are unmatched, surplus lines unused.
        mapping.assign(1, std::vector<int64_t>(itemCount(manager->files[0]), -1));
        // With 5 items and 3 lines the mapping becomes 0, 1, 2, -1, -1.
        for (uint64_t i = 0; i < std::min<uint64_t>(mapping[0].size(), metaData.lines()); ++i)
            mapping[0][size_t(i)] = int64_t(i);
    } else {
        // Replaces the request with the column found, so that the import leaves it out of the
        // categories. Also reached by -2 when the number of files is not one.
        keyColumn = findMetaDataKeyColumn(table, cells.get(), mapping);
    }
    if (mapping.empty()) {
        std::cout << "no column of " << path.toStdString() << " names the loaded items"
                  << std::endl;
        return false;
    }

    MetaDataImport import(*manager, metaData, mapping, missingLabel);
    return import.run(keyColumn);
}

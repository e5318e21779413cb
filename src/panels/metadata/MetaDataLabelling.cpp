/*
 * Asks the user for names, labels and colours and writes the answers into the data manager's
 * meta-data. A category keeps its distinct (label, colour) pairs as a table of RGB bytes and a map
 * from pair to table index, and each cell repeats the label, the colour text and that index, so
 * table, map and cells have to change together. createMetaDataCategory sets this up with one entry
 * for unlabelled cells; labelSelectionInMetaData adds an entry when the pair is new and then
 * overwrites the selected cells.
 */
#include "panels/metadata/MetaDataLabelling.h"

#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/manager/WQM_DataManager.h"
#include "data/manager/WQM_UiInterface.h"
#include "data/ui/Prompter.h"

#include <QColor>

#include <limits>

int32_t findMetaDataCategory(const QString& name)
{
    const std::vector<MetaDataCategory>& categories = WQM_DataManager::instance()->metaData;
    const QByteArray wanted = name.toUtf8();
    for (size_t i = 1; i < categories.size(); ++i)
        if (categories[i].name.toUtf8() == wanted)
            return int32_t(i);
    return 0;
}

void labelSelectionInMetaData(const QString& categoryName)
{
    WQM_DataManager* manager = WQM_DataManager::instance();
    const int32_t index = findMetaDataCategory(categoryName);
    if (index == 0)
        return;

    // An empty answer is asked again; a cancelled question ends the labelling.
    QString label;
    while (label.isEmpty()) {
        bool ok = false;
        label = Prompter::current()->getText(nullptr, QStringLiteral("New Label"),
                                             QStringLiteral("New Label"), QLineEdit::Normal,
                                             QString(), &ok);
        if (!ok)
            return;
    }

    QColor initial(Qt::black);
    {
        const MetaDataCategory& category = manager->metaData[size_t(index)];
        // A label already in use offers its colour as the preset. The loop does not stop at a
        // match, so of several colours for one label the last in the map's order is taken.
        for (const auto& [key, labelIndex] : category.labelIndexMap)
            if (key.first == label)
                initial = QColor(key.second);
    }
    const QColor color =
        Prompter::current()->getColor(initial, nullptr, QStringLiteral("Select a Color"));
    if (!color.isValid())
        return;
    // QColor::name writes lower-case hex digits and the map compares texts exactly, so one
    // spelling is needed: #ff8000 becomes #FF8000.
    const QString colorText = color.name().toUpper();

    // The lookup above may have processed events; take the category afresh.
    MetaDataCategory& category = manager->metaData[size_t(index)];
    uint64_t labelIndex = 0;
    // A pair mapped to the largest uint64_t counts as having no index yet and is given one like a
    // new pair.
    const auto found = category.labelIndexMap.find({label, colorText});
    if (found != category.labelIndexMap.end() &&
        found->second != std::numeric_limits<uint64_t>::max()) {
        labelIndex = found->second;
    } else {
        // With three bytes per entry, size / 3 is the next free index and must be taken before the
        // pushes: a new category holds 3 bytes, so its first label gets index 1 and the table
        // grows to 6.
        labelIndex = category.labelColors.size() / 3;
        category.labelColors.push_back(uint8_t(color.red()));
        category.labelColors.push_back(uint8_t(color.green()));
        category.labelColors.push_back(uint8_t(color.blue()));
        category.labelIndexMap[{label, colorText}] = labelIndex;
    }

    for (const PointRef& p : manager->getSelection(0)->points) {
        // The file number is signed, so a negative one is ruled out before the cast to size_t.
        if (p.file < 0 || size_t(p.file) >= category.values.size())
            continue;
        std::vector<MetaDataValue>& values = category.values[size_t(p.file)];
        if (p.row < values.size())
            values[p.row] = {label, colorText, labelIndex};
    }
    manager->metaDataToClusters(index);
}

QString createMetaDataCategory()
{
    WQM_DataManager* manager = WQM_DataManager::instance();
    // Looks at entry 0 as well, unlike findMetaDataCategory, so a new category cannot take the
    // placeholder's name.
    auto taken = [manager](const QString& name) {
        for (const MetaDataCategory& category : manager->metaData)
            if (category.name == name)
                return true;
        return false;
    };

    QString title = QStringLiteral("Category Name");
    QString name;
    for (;;) {
        bool ok = false;
        name = Prompter::current()->getText(nullptr, title, QStringLiteral("New Category"),
                                            QLineEdit::Normal, QString(), &ok);
        // A cancelled question creates nothing (not a category without a name).
        if (!ok)
            return QString();
        if (!taken(name))
            break;
        title = QStringLiteral("Category Name already exists");
    }

    MetaDataCategory category;
    category.name = name;
    category.numeric = 0;
    // The range starts inverted, lowest value above highest, which marks it as empty: the first
    // ordinary number merged in by minimum and maximum replaces both.
    category.minimum = std::numeric_limits<float>::max();
    category.maximum = -std::numeric_limits<float>::max();
    const QString black = QStringLiteral("#000000");
    // A file without a container still gets an empty list, which keeps values indexed like
    // manager->files.
    for (const WQM_FileEntry& file : manager->files) {
        const uint64_t rows = file.container() ? file.container()->rowCount() : 0;
        category.values.emplace_back(size_t(rows), MetaDataValue{QString(), black, 0});
    }
    category.labelColors = {0, 0, 0};
    category.labelIndexMap[{QString(), black}] = 0;
    manager->metaData.push_back(std::move(category));

    if (WQM_UiInterface* ui = manager->callback) {
        ui->dataRefreshed(manager);
        ui->metaDataUpdated(manager);
    }
    return name;
}

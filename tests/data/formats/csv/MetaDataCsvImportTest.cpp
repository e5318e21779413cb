#include "data/formats/csv/MetaDataCsvImport.h"

#include "DecimalCommaLocale.h"
#include "TestSupport.h"
#include "data/formats/csv/WQM_CsvTable.h"
#include "data/manager/WQM_DataManager.h"
#include "data/util/ColorHelpers.h"

#include <QColor>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

using Labels = std::vector<std::vector<std::string>>;

// "label colour index" of every item, file by file.
Labels labels(const MetaDataCategory& category)
{
    Labels out;
    for (const auto& file : category.values) {
        out.emplace_back();
        for (const MetaDataValue& value : file)
            out.back().push_back(value.label.toStdString() + " " + value.color.toStdString() + " " +
                                 std::to_string(value.labelIndex));
    }
    return out;
}

std::string viridis(double position)
{
    return colorToHexString(colorFromTable(position));
}

std::string hue(double h)
{
    return colorToHexString(QColor::fromHsvF(h, 1.0, 1.0, 1.0));
}

// The process-wide data manager with loaded files of the given item names (one dimension each).
class MetaDataCsvImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        load({{"c0", "c1", "c2"}});
    }
    void TearDown() override { delete WQM_DataManager::instance(); }

    void load(const std::vector<std::vector<std::string>>& files)
    {
        delete WQM_DataManager::instance();
        manager = WQM_DataManager::instance();
        for (size_t f = 0; f < files.size(); ++f) {
            QByteArray text = "cell\\gene,g0\n";
            for (const std::string& item : files[f])
                text += QByteArray::fromStdString(item) + ",1\n";
            ASSERT_EQ(manager->loadCsvFile(write(QString("data%1.csv").arg(f), text), 0, {}, 0), 0);
        }
    }

    QString write(const QString& name, const QByteArray& text)
    {
        return testsupport::writeFixtureFile(dir, name, text);
    }

    bool import(const QByteArray& text, int keyColumn = -1)
    {
        return importMetaDataCsv(write("meta.csv", text), keyColumn, QString());
    }

    const MetaDataCategory* category(const QString& name) const
    {
        for (const MetaDataCategory& c : manager->metaData)
            if (c.name == name)
                return &c;
        return nullptr;
    }

    std::vector<std::string> categoryNames() const
    {
        std::vector<std::string> names;
        for (const MetaDataCategory& c : manager->metaData)
            names.push_back(c.name.toStdString());
        return names;
    }

    QTemporaryDir dir;
    WQM_DataManager* manager = nullptr;
};

TEST_F(MetaDataCsvImportTest, ColorColumnsColorTheirLabelColumn)
{
    EXPECT_TRUE(import("cell,cluster_color,cluster_label\n"
                       "c0,#ff0000,T\nc1,#00FF00,B\nc2,#ff0000,T\n"));
    EXPECT_THAT(categoryNames(), ElementsAre("<Select Meta-Data>", "cluster"));
    const MetaDataCategory& cluster = manager->metaData[1];
    EXPECT_EQ(cluster.numeric, 0);
    EXPECT_EQ(labels(cluster), (Labels{{"T #ff0000 0", "B #00FF00 1", "T #ff0000 0"}}));
    EXPECT_THAT(cluster.labelColors, ElementsAre(255, 0, 0, 0, 255, 0));

    // A colour column titled like another column colours that one.
    load({{"c0", "c1", "c2"}});
    EXPECT_TRUE(import("cell,tint,tint\nc0,#000001,x\nc1,#000002,y\nc2,#000001,x\n"));
    EXPECT_THAT(categoryNames(), ElementsAre("<Select Meta-Data>", "tint"));
    EXPECT_EQ(labels(manager->metaData[1]),
              (Labels{{"x #000001 0", "y #000002 1", "x #000001 0"}}));
}

TEST_F(MetaDataCsvImportTest, ColorColumnsWithoutLabelsOrOfOneColorAddNothing)
{
    // "_color" inside the title is no colour column: it becomes a plain category.
    EXPECT_TRUE(import("cell,a_color,b_colored,c_color,c_id\n"
                       "c0,#000000,#111111,#222222,1\nc1,#000000,#121212,#333333,2\n"
                       "c2,#000000,#131313,#333333,2\n"));
    // a_color has no label column; c's labels come from c_id and are numbers.
    EXPECT_THAT(categoryNames(), ElementsAre("<Select Meta-Data>", "c", "b_colored"));
    const MetaDataCategory* c = category("c");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->numeric, 1);
    EXPECT_EQ(c->minimum, 1.0f);
    EXPECT_EQ(c->maximum, 2.0f);
}

TEST_F(MetaDataCsvImportTest, ColorColumnsFillTheEmptyLabelsOfAnExistingCategory)
{
    EXPECT_TRUE(import("cell,type\nc0,T\nc1,B\n", 0));
    const MetaDataCategory* type = category("type");
    ASSERT_NE(type, nullptr);
    // c2 has no line: the empty label, first in the label order.
    EXPECT_EQ(labels(*type), (Labels{{"T " + hue(2.0 / 3) + " 2", "B " + hue(1.0 / 3) + " 1",
                                      " " + hue(0) + " 0"}}));

    EXPECT_TRUE(import("cell,type_color,type_label\nc2,#0000ff,NK\nc0,#123456,X\n", 0));
    EXPECT_EQ(manager->metaData.size(), 2u);
    type = category("type");
    EXPECT_EQ(labels(*type),
              (Labels{{"T " + hue(2.0 / 3) + " 2", "B " + hue(1.0 / 3) + " 1", "NK #0000ff 3"}}));
    EXPECT_EQ(type->labelColors.size(), 12u);
    EXPECT_THAT(std::vector<uint8_t>(type->labelColors.begin() + 9, type->labelColors.end()),
                ElementsAre(0, 0, 255));
}

TEST_F(MetaDataCsvImportTest, NumericLabelsTakeTheirColorFromTheViridisRamp)
{
    EXPECT_TRUE(import("cell,score\nc0,1\nc1,2\nc2,3\n"));
    const MetaDataCategory* score = category("score");
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(score->numeric, 1);
    EXPECT_EQ(score->minimum, 1.0f);
    EXPECT_EQ(score->maximum, 3.0f);
    // The empty label joins every numeric category; it counts as 0, below the minimum.
    std::vector<std::string> order;
    for (const auto& entry : score->labelIndexMap)
        order.push_back(entry.first.first.toStdString() + " " + entry.first.second.toStdString() +
                        " " + std::to_string(entry.second));
    EXPECT_THAT(order, ElementsAre(" " + viridis(0) + " 0", "1 " + viridis(0) + " 1",
                                   "2 " + viridis(0.5) + " 2", "3 " + viridis(1) + " 3"));
    EXPECT_EQ(viridis(0.5), colorToHexString(colorFromTable(128.0 / 255.0)));
    EXPECT_EQ(labels(*score), (Labels{{"1 " + viridis(0) + " 1", "2 " + viridis(0.5) + " 2",
                                       "3 " + viridis(1) + " 3"}}));
}

TEST_F(MetaDataCsvImportTest, TextLabelsTakeEvenlySpacedHues)
{
    EXPECT_TRUE(import("cell,type,same,one,odd\n"
                       "c0,B,x,5,1\nc1,A,x,5,nan\nc2,C,x,5,inf\n"));
    // "same" has a single label and no category; "one" has a number, and the empty label beside.
    EXPECT_THAT(categoryNames(), ElementsAre("<Select Meta-Data>", "type", "one", "odd"));
    EXPECT_EQ(labels(*category("type")), (Labels{{"B " + hue(1.0 / 3) + " 1", "A " + hue(0) + " 0",
                                                  "C " + hue(2.0 / 3) + " 2"}}));
    EXPECT_EQ(hue(1.0 / 3), "#00FF00");

    const MetaDataCategory* one = category("one");
    EXPECT_EQ(one->numeric, 1);
    EXPECT_EQ(labels(*one),
              (Labels{{"5 " + hue(0.5) + " 1", "5 " + hue(0.5) + " 1", "5 " + hue(0.5) + " 1"}}));
    EXPECT_EQ(one->labelIndexMap.size(), 2u);

    // "nan" and "inf" parse as numbers but have no place on the ramp: a text category.
    const MetaDataCategory* odd = category("odd");
    EXPECT_EQ(odd->numeric, 0);
    EXPECT_EQ(labels(*odd), (Labels{{"1 " + hue(0) + " 0", "nan " + hue(2.0 / 3) + " 2",
                                     "inf " + hue(1.0 / 3) + " 1"}}));
}

TEST_F(MetaDataCsvImportTest, TheKeyColumnIsGivenSearchedOrTheLinePosition)
{
    // By index: column 1 names the items; column 0 becomes a category.
    EXPECT_TRUE(import("group,cell\nA,c2\nB,c0\nA,c1\n", 1));
    EXPECT_EQ(labels(*category("group")),
              (Labels{{"B " + hue(0.5) + " 1", "A " + hue(0) + " 0", "A " + hue(0) + " 0"}}));
    EXPECT_EQ(category("cell"), nullptr);

    // By search, ignoring letter case: column 1 matches more than half the items.
    load({{"c0", "c1", "c2"}});
    EXPECT_TRUE(import("n,id,kind\n1,C0,p\n2,c1,q\n3,x,r\n"));
    EXPECT_THAT(categoryNames(), ElementsAre("<Select Meta-Data>", "n", "kind"));
    EXPECT_EQ(
        labels(*category("kind")),
        (Labels{{"p " + hue(1.0 / 3) + " 1", "q " + hue(2.0 / 3) + " 2", " " + hue(0) + " 0"}}));

    // By position with one file: line i describes item i; the item beyond the lines has none.
    load({{"c0", "c1", "c2"}});
    EXPECT_TRUE(import("kind\np\nq\n", -2));
    EXPECT_EQ(
        labels(*category("kind")),
        (Labels{{"p " + hue(1.0 / 3) + " 1", "q " + hue(2.0 / 3) + " 2", " " + hue(0) + " 0"}}));

    // With two files, -2 searches.
    load({{"c0", "c1"}, {"d0", "d1"}});
    EXPECT_TRUE(import("cell,kind\nd1,p\nc0,q\nc1,p\n", -2));
    EXPECT_EQ(labels(*category("kind")),
              (Labels{{"q " + hue(2.0 / 3) + " 2", "p " + hue(1.0 / 3) + " 1"},
                      {" " + hue(0) + " 0", "p " + hue(1.0 / 3) + " 1"}}));
}

TEST_F(MetaDataCsvImportTest, UnknownItemsAreReportedAndSkipped)
{
    testing::internal::CaptureStdout();
    EXPECT_TRUE(import("cell,kind\nc0,p\nzz,q\nc2,p\nC2,r\n"));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, HasSubstr("meta-data for 2 of 3 items; 2 of 4 lines name no loaded item"));
    // The first line of a name counts; q and r describe no loaded item and are no labels.
    EXPECT_EQ(labels(*category("kind")),
              (Labels{{"p " + hue(0.5) + " 1", " " + hue(0) + " 0", "p " + hue(0.5) + " 1"}}));
}

TEST_F(MetaDataCsvImportTest, NumbersReadTheSameInADecimalCommaLocale)
{
    DecimalCommaLocale locale;
    if (!locale.active())
        GTEST_SKIP() << locale.whyNot();
    EXPECT_TRUE(import("cell,dose\nc0,0.5\nc1,1.5\nc2,2.5\n"));
    const MetaDataCategory* dose = category("dose");
    ASSERT_NE(dose, nullptr);
    EXPECT_EQ(dose->numeric, 1);
    EXPECT_EQ(dose->minimum, 0.5f);
    EXPECT_EQ(dose->maximum, 2.5f);
    EXPECT_EQ(labels(*dose), (Labels{{"0.5 " + viridis(0) + " 1", "1.5 " + viridis(0.5) + " 2",
                                      "2.5 " + viridis(1) + " 3"}}));
}

TEST_F(MetaDataCsvImportTest, AFileThatCannotBeImportedLeavesTheCategoriesAsTheyWere)
{
    EXPECT_TRUE(import("cell,type\nc0,T\nc1,B\nc2,T\n"));
    const Labels before = labels(*category("type"));

    EXPECT_FALSE(importMetaDataCsv(dir.filePath("missing.csv"), -1, QString()));
    // No column names the items.
    EXPECT_FALSE(import("cell,type\nx0,A\nx1,B\nc2,C\n"));
    // The key column is beyond the file's columns.
    EXPECT_FALSE(import("cell,type\nc0,A\nc1,B\nc2,C\n", 2));
    // Binary junk.
    EXPECT_FALSE(import(QByteArray("\x00\x01\xff\xfe,\x00\n\x02\x03", 10)));

    EXPECT_THAT(categoryNames(), ElementsAre("<Select Meta-Data>", "type"));
    EXPECT_EQ(labels(*category("type")), before);

    // Without loaded files nothing can be matched.
    delete WQM_DataManager::instance();
    manager = WQM_DataManager::instance();
    EXPECT_FALSE(import("cell,type\nc0,T\n"));
    EXPECT_EQ(manager->metaData.size(), 1u);
}

TEST_F(MetaDataCsvImportTest, KeyColumnSearchNeedsMoreThanHalfOfAllItems)
{
    load({{"c0", "c1"}, {"d0", "d1"}});
    WQM_CsvTable table;
    table.path = write("keys.csv", "a,b,c,d\nx,c0,C1,c0\ny,d0,c0,c1\nz,q,D1,d0\nw,r,d0,d1\n");
    table.headerRow = true;
    table.transpose = true;
    const std::unique_ptr<std::string[]> cells = table.readStrings();
    ASSERT_TRUE(cells);

    // Column 1 names two of four items (not more than half); column 2 names all four.
    MetaDataMapping mapping;
    EXPECT_EQ(findMetaDataKeyColumn(table, cells.get(), mapping), 2);
    EXPECT_EQ(mapping, (MetaDataMapping{{1, 0}, {3, 2}}));

    // Column 3 is no candidate; synchronising with it matches what it holds.
    synchronizeMetaData(3, table, cells.get(), mapping);
    EXPECT_EQ(mapping, (MetaDataMapping{{0, 1}, {2, 3}}));
    synchronizeMetaData(7, table, cells.get(), mapping);
    EXPECT_EQ(mapping, (MetaDataMapping{{-1, -1}, {-1, -1}}));

    table.path = write("none.csv", "a,b\nx,y\n");
    const std::unique_ptr<std::string[]> none = table.readStrings();
    EXPECT_EQ(findMetaDataKeyColumn(table, none.get(), mapping), -2);
    EXPECT_TRUE(mapping.empty());
}

} // namespace

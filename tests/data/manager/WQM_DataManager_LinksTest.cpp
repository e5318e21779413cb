/*
 * Checks how two kinds of CSV tables turn into links between items: pairs of item names, and pairs
 * of category labels. Both loaders fill itemLinks, which is indexed by file and then by row and
 * holds two sets per item, groupLinks and crossLinks. The fixture loads two small files whose last
 * item has the same name, and the tests compare the sets after a load. A table of the wrong shape
 * has to leave the earlier links in place, while a well-formed one replaces them.
 */
#include "TestSupport.h"
#include "data/manager/WQM_DataManager.h"
#include "PointRefFixture.h"

#include "data/model/WQM_VirtualDataContainer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// A set, so that the order of the pairs does not matter when it is compared with the links of an
// item.
std::set<PointRef> refSet(std::initializer_list<std::pair<int, int>> items)
{
    const std::vector<PointRef> list = refs(items);
    return std::set<PointRef>(list.begin(), list.end());
}

// File 0 holds a0, a1, dup; file 1 holds b0, b1, dup.
class ItemLinksTest : public ::testing::Test
{
protected:
    // loadCsvFile returns 0 on success. Rows are numbered from 0 without the header line, so "dup"
    // is row 2 in both files.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(
            manager.loadCsvFile(write("a.csv", "cell\\gene,g\na0,1\na1,2\ndup,3\n"), 0, {}, 0), 0);
        ASSERT_EQ(
            manager.loadCsvFile(write("b.csv", "cell\\gene,g\nb0,1\nb1,2\ndup,3\n"), 0, {}, 0), 0);
    }

    QString write(const QString& name, const QByteArray& text)
    {
        return testsupport::writeFixtureFile(dir, name, text);
    }

    // at() throws when a file or row has no entry, so a list that was not built fails the test
    // instead of reading out of bounds.
    const ItemLinks& links(int file, int row) const
    {
        return manager.itemLinks.at(size_t(file)).at(size_t(row));
    }

    QTemporaryDir dir;
    WQM_DataManager manager;
};

TEST_F(ItemLinksTest, LinkedSamplesJoinItemsOfOneFileByGroupAndOfTwoFilesByCross)
{
    ::testing::internal::CaptureStdout();
    manager.loadLinkedSamples(write("links.csv", "a0,a1\n"
                                                 "a0,b1\n"
                                                 "a0,b1\n"
                                                 "dup,b0\n" // dup is file 0's
                                                 "nobody,a1\n"));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // Five lines were read; the repeated pair and the one with an unknown name count as well.
    EXPECT_THAT(printed, HasSubstr("5\n"));
    EXPECT_THAT(printed, HasSubstr("finished loading\n"));

    ASSERT_EQ(manager.itemLinks.size(), 2u);
    ASSERT_EQ(manager.itemLinks[0].size(), 3u);
    // a0 and a1 are both in file 0 and become group links, in both directions. The pair a0,b1
    // spans two files and becomes a cross link, stored once although the table lists it twice.
    EXPECT_EQ(links(0, 0).groupLinks, refSet({{0, 1}}));
    EXPECT_EQ(links(0, 0).crossLinks, refSet({{1, 1}}));
    EXPECT_EQ(links(0, 1).groupLinks, refSet({{0, 0}}));
    EXPECT_THAT(links(0, 1).crossLinks, IsEmpty());
    // A name found in both files stands for the item of the first one, so b0 is joined to (0, 2)
    // and the "dup" of file 1 stays without links.
    EXPECT_EQ(links(0, 2).crossLinks, refSet({{1, 0}}));
    EXPECT_EQ(links(1, 0).crossLinks, refSet({{0, 2}}));
    EXPECT_EQ(links(1, 1).crossLinks, refSet({{0, 0}}));
    EXPECT_THAT(links(1, 2).crossLinks, IsEmpty());

    WQM_VirtualDataContainer view;
    view.owner = &manager;
    // isLinked takes a position in this list, not a row of a file. The four positions are a0, a1,
    // b1 and the "dup" of file 1, and a cross link is what makes the answer true.
    view.points = {{0, 0}, {0, 1}, {1, 1}, {1, 2}};
    EXPECT_TRUE(view.isLinked(0));
    EXPECT_FALSE(view.isLinked(1)); // linked within its file only
    EXPECT_TRUE(view.isLinked(2));
    EXPECT_FALSE(view.isLinked(3));
}

TEST_F(ItemLinksTest, TablesOfAnotherShapeKeepTheLinks)
{
    manager.loadLinkedSamples(write("links.csv", "a0,b0\n"));
    ASSERT_EQ(links(0, 0).crossLinks, refSet({{1, 0}}));

    // Three columns, one column and an empty file.
    for (const char* text : {"a0,b1,a1\n", "a0\n", ""}) {
        SCOPED_TRACE(text);
        const QString path = write("bad.csv", text);
        // Both loaders must refuse the table. No category "type" exists in this test, but the
        // message about the format is still the one expected.
        for (int kind = 0; kind < 2; ++kind) {
            ::testing::internal::CaptureStdout();
            if (kind == 0)
                manager.loadLinkedSamples(path);
            else
                manager.loadLinkedMetaData(path, "type");
            EXPECT_THAT(::testing::internal::GetCapturedStdout(),
                        HasSubstr("incorrect file format\n"));
            EXPECT_EQ(links(0, 0).crossLinks, refSet({{1, 0}}));
        }
    }
    ::testing::internal::CaptureStdout();
    manager.loadLinkedSamples(dir.filePath("missing.csv"));
    EXPECT_THAT(::testing::internal::GetCapturedStdout(), HasSubstr("incorrect file format\n"));
    EXPECT_EQ(links(0, 0).crossLinks, refSet({{1, 0}}));
}

TEST_F(ItemLinksTest, LinkedMetaDataJoinsLabelsThroughRepresentatives)
{
    MetaDataCategory type;
    type.name = "type";
    // By label, T is at (0, 0), (0, 2) and (1, 0), B at (0, 1) and (1, 2), and NK at (1, 1) alone.
    type.values = {{{"T", "#000000", 0}, {"B", "#000000", 1}, {"T", "#000000", 0}},
                   {{"T", "#000000", 0}, {"NK", "#000000", 2}, {"B", "#000000", 1}}};
    manager.metaData.push_back(type);

    ::testing::internal::CaptureStdout();
    manager.loadLinkedMetaData(write("pairs.csv", "first,second\nT,B\nNK,Mono\nB,T\n"), "type");
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // The table has four lines, but the first is a header here and is not counted, unlike in the
    // table of linked samples.
    EXPECT_THAT(printed, HasSubstr("3\n"));
    EXPECT_THAT(printed, HasSubstr("Mono not found \n"));
    EXPECT_THAT(printed, HasSubstr("finished\n"));

    // T's representative is (0, 0), B's is (0, 1).
    EXPECT_EQ(links(0, 0).groupLinks, refSet({{0, 2}, {1, 0}}));
    // Members link to the representative and not to each other, so (0, 2) knows (0, 0) but not (1,
    // 0).
    EXPECT_EQ(links(0, 2).groupLinks, refSet({{0, 0}}));
    EXPECT_EQ(links(1, 0).groupLinks, refSet({{0, 0}}));
    EXPECT_EQ(links(0, 1).groupLinks, refSet({{1, 2}}));
    // The pair T,B joins just the two representatives. The later line B,T names the same pair and
    // adds nothing.
    EXPECT_EQ(links(0, 0).crossLinks, refSet({{0, 1}}));
    EXPECT_EQ(links(0, 1).crossLinks, refSet({{0, 0}}));
    EXPECT_THAT(links(0, 2).crossLinks, IsEmpty());
    // NK has a single item and an unknown partner: no links at all.
    EXPECT_THAT(links(1, 1).groupLinks, IsEmpty());
    EXPECT_THAT(links(1, 1).crossLinks, IsEmpty());

    // An unknown category is the placeholder: every label is missing.
    ::testing::internal::CaptureStdout();
    manager.loadLinkedMetaData(dir.filePath("pairs.csv"), "nothing");
    EXPECT_THAT(::testing::internal::GetCapturedStdout(),
                HasSubstr("T not found \nB not found \n"));
    EXPECT_THAT(links(0, 0).groupLinks, IsEmpty());
    // The links were emptied but the list keeps one entry per item, three for file 1, so lookups
    // by row still work.
    EXPECT_EQ(manager.itemLinks.at(1).size(), 3u);
}

} // namespace

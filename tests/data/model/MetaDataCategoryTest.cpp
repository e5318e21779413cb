/*
 * Pins down the state a fresh category and a fresh value start in, and the order in which the map
 * from label and colour to index is walked.
 */
#include "data/model/MetaDataCategory.h"

#include <gtest/gtest.h>

#include <limits>

TEST(MetaDataCategoryTest, NewCategoryStartState)
{
    const MetaDataCategory category;
    EXPECT_TRUE(category.name.isEmpty());
    EXPECT_EQ(category.numeric, 0);
    EXPECT_EQ(category.minimum, std::numeric_limits<float>::max());
    // The range starts inverted, so folding in a first value with min and max replaces both ends;
    // a category that still has minimum above maximum has seen no number.
    EXPECT_EQ(category.maximum, -std::numeric_limits<float>::max());
    EXPECT_GT(category.minimum, category.maximum);
    EXPECT_TRUE(category.values.empty());
    EXPECT_TRUE(category.labelColors.empty());
    EXPECT_TRUE(category.labelIndexMap.empty());

    const MetaDataValue value;
    EXPECT_TRUE(value.label.isEmpty());
    EXPECT_TRUE(value.color.isEmpty());
    EXPECT_EQ(value.labelIndex, 0u);
}

TEST(MetaDataCategoryTest, LabelIndexMapIsOrderedByLabelThenColour)
{
    MetaDataCategory category;
    // The stored numbers follow insertion, so the expected 3, 4, 1, 2, 0 shows that walking the
    // map ignores insertion order.
    category.labelIndexMap[{"T cell", "#FF0000"}] = 0;
    category.labelIndexMap[{"B cell", "#00FF00"}] = 1;
    category.labelIndexMap[{"T cell", "#0000FF"}] = 2;
    category.labelIndexMap[{"10", "#000000"}] = 3;
    category.labelIndexMap[{"9", "#000000"}] = 4;

    std::vector<uint64_t> order;
    for (const auto& entry : category.labelIndexMap)
        order.push_back(entry.second);
    // Text order: "10" before "9", and the same label sorted by its colour.
    EXPECT_EQ(order, (std::vector<uint64_t>{3, 4, 1, 2, 0}));
}

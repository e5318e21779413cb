/*
 * Pins the exact message texts and their order, in which the error code is the index, and checks
 * that codes outside the list fall back to the last text.
 */
#include "data/formats/fcs/FcsError.h"

#include <gtest/gtest.h>

#include <limits>

TEST(FcsErrorTest, MessageTable)
{
    const QStringList expected = {
        "No Error",
        "Error code 1: FCS version 1.0 is not supported.",
        "Error code 2: Could not find FCS version in header.",
        "Error code 3: Unknown separator in file header.",
        "Error code 4: Files differ to much.",
        "Error code 5: Could not find startbyte for data in short or textheader.",
        "Unknown Error.",
    };
    EXPECT_EQ(fcsErrorMessages(), expected);
    // Walking from FcsNoError to FcsUnknownError indexes expected directly, so the codes must run
    // without gaps from 0 to 6.
    for (int32_t code = FcsNoError; code <= FcsUnknownError; ++code)
        EXPECT_EQ(fcsErrorMessage(code), expected[code]) << code;
    EXPECT_EQ(fcsErrorMessage(FcsFilesDiffer), "Error code 4: Files differ to much.");
}

TEST(FcsErrorTest, CodesOutsideTheTableAreUnknown)
{
    // -1 and 7 are the nearest codes outside the table.
    for (int32_t code :
         {-1, 7, 42, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()})
        EXPECT_EQ(fcsErrorMessage(code), "Unknown Error.") << code;
}

/*
 * Runs safeFileName over a table of names and expected results, covering path parts, characters
 * and device names that Windows reserves, trailing dots and blanks, and non-ASCII letters that
 * must stay.
 */
#include "data/util/SafeFileName.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

TEST(SafeFileNameTest, CleansNamesForEveryFolderAndForWindows)
{
    // ./. ends as _ because only dots remain once the slash is gone. A reserved name counts up to
    // the first dot, blanks before it ignored, so LPT9 .x gets a prefix but CONSOLE does not.
    const std::vector<std::pair<QString, QString>> cases = {
        {"T cells", "T cells"},
        {"CD4+ T (naive)", "CD4+ T (naive)"},
        {"../x", "x"},
        {"..\\..\\windows\\system32", "windowssystem32"},
        {"a/b", "ab"},
        {"/etc/passwd", "etcpasswd"},
        {".", "_"},
        {"..", "_"},
        {"", "_"},
        {"/", "_"},
        {"./.", "_"},
        {"a..b", "ab"},
        {"v1.2", "v1.2"},
        {"ends with dots...", "ends with dots"},
        {"ends with blanks  ", "ends with blanks"},
        {"CON", "_CON"},
        {"con.txt", "_con.txt"},
        {"Com1", "_Com1"},
        {"LPT9 .x", "_LPT9 .x"},
        {"CONSOLE", "CONSOLE"},
        {"a<b>c:d\"e|f?g*h", "abcdefgh"},
        {QString("tab\there") + QChar(0x7f), "tabhere"},
        {QString::fromUtf8("Zellen \xC3\xA4\xC3\xB6 \xCE\xB1\xCE\xB2"),
         QString::fromUtf8("Zellen \xC3\xA4\xC3\xB6 \xCE\xB1\xCE\xB2")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(safeFileName(c.first), c.second) << c.first.toStdString();
}

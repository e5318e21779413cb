#include "data/util/JsonEscape.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QWebFrame>
#include <QWebPage>

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case
{
    std::string input;
    std::string json;
    std::string javaScript;
};

// Names as they may come from data files and users.
const std::string kAwkwardNames[] = {
    "CD4",
    "say \"hi\"",
    "back\\slash",
    "C:\\data\\\"x\"",
    "line\nbreak",
    "tab\tcr\r",
    std::string("nul\0byte", 8),
    "bell\x07 del\x7F",
    "caf\xC3\xA9 \xE2\x80\xA8 sep \xE2\x80\xA9",
    "it's </script>",
    "\\\"",
};

} // namespace

TEST(JsonEscapeTest, EscapesQuotesBackslashesAndControlCharacters)
{
    const Case cases[] = {
        {"CD4", "CD4", "CD4"},
        {"", "", ""},
        {"a\"b", "a\\\"b", "a\\\"b"},
        {"a\\b", "a\\\\b", "a\\\\b"},
        {"a\nb", "a\\nb", "ab"},
        {"a\rb\tc", "a\\rb\\tc", "a\\u000Db\\u0009c"},
        {"\b\f", "\\b\\f", "\\u0008\\u000C"},
        {"\x01\x1F\x7F", "\\u0001\\u001F\\u007F", "\\u0001\\u001F\\u007F"},
        {"it's", "it's", "it\\'s"},
        {"a</script>/b", "a</script>/b", "a<\\/script>/b"},
        {"caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xE2\x80\xA8|\xE2\x80\xA9", "\\u2028|\\u2029", "\\u2028|\\u2029"},
        // A lone lead byte at the end is passed through, not read beyond the text.
        {"x\xE2\x80", "x\xE2\x80", "x\xE2\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jsonEscape(c.input), c.json) << c.input;
        EXPECT_EQ(javaScriptStringEscape(c.input), c.javaScript) << c.input;
    }
}

TEST(JsonEscapeTest, EveryQuoteOfAJsonTextIsEscapedOnce)
{
    EXPECT_EQ(javaScriptStringEscape("{\"a\":\"b\"}\n"), "{\\\"a\\\":\\\"b\\\"}");
}

// The page side: a JSON text with escaped names parses back to the names, also after it went
// through a JavaScript string literal in the web view the pages run in.
TEST(JsonEscapeTest, NamesSurviveJsonAndJavaScriptLiteralsInTheWebView)
{
    QWebPage page;
    for (const std::string& name : kAwkwardNames) {
        const std::string json = "{\n\"name\":\"" + jsonEscape(name) + "\"\n}";

        QJsonParseError error;
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << json;
        EXPECT_EQ(document.object().value("name").toString().toStdString(), name);

        const QString script = QString::fromUtf8(
            ("JSON.parse(\"" + javaScriptStringEscape(json) + "\").name").c_str());
        const QVariant result = page.mainFrame()->evaluateJavaScript(script);
        ASSERT_TRUE(result.isValid()) << json;
        EXPECT_EQ(result.toString().toStdString(), name);
    }
}

#include "data/ui/PromptedQuestions.h"

#include "ScriptedPrompter.h"

#include <QScopeGuard>
#include <gtest/gtest.h>

using Kind = ScriptedPrompter::Kind;

// The test main installs the widget library's answers as the program does: the core's questions
// reach the prompt layer, and the chosen entry comes back as its position. Without answers
// installed nobody is asked and a choice is declined.
TEST(PromptedQuestionsTest, TheCoresQuestionsReachThePromptLayerOrAreDeclined)
{
    ASSERT_NE(UserQuestions::installed(), nullptr);
    const QStringList items{"Best", "Standard", "Fast"};
    ScriptedPrompter prompter;
    prompter.answerText("Fast");
    prompter.answerCancel();
    EXPECT_EQ(UserQuestions::askChoice("T-SNE Type", "Select one", items, 1), 2);
    EXPECT_EQ(UserQuestions::askChoice("T-SNE Type", "Select one", items), -1);
    UserQuestions::showWarning("tSNE Failed", "No map was computed.");
    ASSERT_EQ(prompter.asked().size(), 3u);
    EXPECT_EQ(prompter.asked()[0].kind, Kind::Item);
    EXPECT_EQ(prompter.asked()[0].title, "T-SNE Type");
    EXPECT_EQ(prompter.asked()[0].text, "Select one");
    EXPECT_EQ(prompter.asked()[0].items, items);
    EXPECT_EQ(prompter.asked()[2].kind, Kind::Warning);
    EXPECT_EQ(prompter.asked()[2].title, "tSNE Failed");
    EXPECT_EQ(prompter.asked()[2].text, "No map was computed.");

    UserQuestions* answers = UserQuestions::install(nullptr);
    const auto restore = qScopeGuard([answers] { UserQuestions::install(answers); });
    EXPECT_EQ(UserQuestions::askChoice("T-SNE Type", "Select one", items), -1);
    UserQuestions::showWarning("tSNE Failed", "No map was computed.");
    EXPECT_EQ(prompter.asked().size(), 3u);
}

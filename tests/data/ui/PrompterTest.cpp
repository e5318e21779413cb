/*
 * Checks the prompt layer that stands between the program and its message boxes and dialogs, using
 * a scripted replacement. A ScriptedPrompter becomes current when constructed and hands the role
 * back when destroyed. Answers are queued beforehand, each prompt made through Prompter::current()
 * takes the next one that applies, and asked() lists the prompts in call order. Prompts without a
 * fitting answer are reported as test failures, which the last test provokes deliberately.
 */
#include "data/ui/Prompter.h"

#include "ScriptedPrompter.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using Kind = ScriptedPrompter::Kind;

TEST(PrompterTest, ScriptedPrompterIsCurrentWhileItLives)
{
    Prompter* original = Prompter::current();
    ASSERT_NE(original, nullptr);
    {
        ScriptedPrompter outer;
        EXPECT_EQ(Prompter::current(), &outer);
        {
            ScriptedPrompter inner;
            EXPECT_EQ(Prompter::current(), &inner);
        }
        EXPECT_EQ(Prompter::current(), &outer);
    }
    EXPECT_EQ(Prompter::current(), original);
    // Installing null puts the default back.
    Prompter other;
    // install() returns the prompter it replaces, which lets a caller put it back. Here other is a
    // local object, so it has to be uninstalled before the test ends.
    EXPECT_EQ(Prompter::install(&other), original);
    EXPECT_EQ(Prompter::install(nullptr), &other);
    EXPECT_EQ(Prompter::current(), original);
}

TEST(PrompterTest, QuestionIsAnsweredAndRecorded)
{
    ScriptedPrompter prompter;
    prompter.answerButton(QMessageBox::No);
    prompter.answerButton(QMessageBox::Yes);
    Prompter* p = Prompter::current();
    EXPECT_EQ(p->question(nullptr, "Remove old data files ?", "Delete the old data ?"),
              QMessageBox::No);
    EXPECT_EQ(p->question(nullptr, "Second", "Again ?"), QMessageBox::Yes);
    ASSERT_EQ(prompter.asked().size(), 2u);
    EXPECT_EQ(prompter.asked()[0].kind, Kind::Question);
    EXPECT_EQ(prompter.asked()[0].title, "Remove old data files ?");
    EXPECT_EQ(prompter.asked()[0].text, "Delete the old data ?");
    EXPECT_EQ(prompter.asked()[1].title, "Second");
    // Both answers were used up, one per question, in the order they were queued: No, then Yes.
    EXPECT_EQ(prompter.pendingAnswers(), 0u);
}

TEST(PrompterTest, DialogsTakeTheirAnswersInOrder)
{
    ScriptedPrompter prompter;
    prompter.answerText("/data/a.fcs");
    prompter.answerTexts({"/data/a.h5", "/data/b.h5"});
    prompter.answerText("/export/out.csv");
    prompter.answerText("/export");
    prompter.answerText("my selection");
    prompter.answerText("beta");
    prompter.answerInt(7);
    prompter.answerColor(QColor(1, 2, 3));

    Prompter* p = Prompter::current();
    EXPECT_EQ(p->getOpenFileName(nullptr, "Open FCS", "/data", "FCS (*.fcs)"), "/data/a.fcs");
    EXPECT_EQ(p->getOpenFileNames(nullptr, "Open files"),
              QStringList({"/data/a.h5", "/data/b.h5"}));
    EXPECT_EQ(p->getSaveFileName(nullptr, "Save"), "/export/out.csv");
    EXPECT_EQ(p->getExistingDirectory(nullptr, "Folder"), "/export");
    // Reset to false before each call, so that a true afterwards was written by that call.
    bool ok = false;
    EXPECT_EQ(p->getText(nullptr, "Name", "Selection name:", QLineEdit::Normal, "", &ok),
              "my selection");
    EXPECT_TRUE(ok);
    ok = false;
    EXPECT_EQ(p->getItem(nullptr, "Pick", "Item:", {"alpha", "beta"}, 0, false, &ok), "beta");
    EXPECT_TRUE(ok);
    ok = false;
    EXPECT_EQ(p->getInt(nullptr, "Count", "n:", 3, 1, 10, 1, &ok), 7);
    EXPECT_TRUE(ok);
    EXPECT_EQ(p->getColor(Qt::white, nullptr, "Colour"), QColor(1, 2, 3));

    // One record per call, so the indices below follow the calls: 4 is getText(), 5 is getItem()
    // and 7 is getColor().
    ASSERT_EQ(prompter.asked().size(), 8u);
    const ScriptedPrompter::Prompt& open = prompter.asked()[0];
    EXPECT_EQ(open.kind, Kind::OpenFileName);
    EXPECT_EQ(open.title, "Open FCS");
    EXPECT_EQ(open.directory, "/data");
    EXPECT_EQ(open.filter, "FCS (*.fcs)");
    EXPECT_EQ(prompter.asked()[4].text, "Selection name:");
    EXPECT_EQ(prompter.asked()[5].items, QStringList({"alpha", "beta"}));
    EXPECT_EQ(prompter.asked()[7].kind, Kind::Color);
}

TEST(PrompterTest, CancelGivesTheDialogsCancelResults)
{
    ScriptedPrompter prompter;
    // One cancel for each of the six prompts below; a further prompt would have no answer.
    for (int i = 0; i < 6; ++i)
        prompter.answerCancel();
    Prompter* p = Prompter::current();
    EXPECT_TRUE(p->getOpenFileName(nullptr, "Open").isEmpty());
    EXPECT_TRUE(p->getOpenFileNames(nullptr, "Open").isEmpty());
    bool ok = true;
    EXPECT_TRUE(p->getText(nullptr, "Name", "Name:", QLineEdit::Normal, "x", &ok).isEmpty());
    EXPECT_FALSE(ok);
    ok = true;
    // A cancelled number prompt returns its starting value, 3, so the caller can tell it from an
    // entered 3 only by ok.
    EXPECT_EQ(p->getInt(nullptr, "Count", "n:", 3, 1, 10, 1, &ok), 3);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(p->getColor(Qt::red, nullptr, "Colour").isValid());
    // Cancel is among the buttons offered here, and it is what a cancelled question returns.
    EXPECT_EQ(p->question(nullptr, "Q", "?", QMessageBox::Yes | QMessageBox::Cancel),
              QMessageBox::Cancel);
}

TEST(PrompterTest, NoticesAreAcknowledgedWithoutTakingOtherAnswers)
{
    ScriptedPrompter prompter;
    prompter.answerText("/data/a.fcs");
    Prompter* p = Prompter::current();
    EXPECT_EQ(p->warning(nullptr, "Error loading data", "Bad file"), QMessageBox::Ok);
    // Without a scripted button a notice is answered with its default button, here Retry; the
    // warning above, which names none, gives Ok.
    EXPECT_EQ(p->critical(nullptr, "Error", "Failed", QMessageBox::Ok | QMessageBox::Retry,
                          QMessageBox::Retry),
              QMessageBox::Retry);
    // The text queued before the two notices is still first in line, as they took nothing from the
    // queue.
    EXPECT_EQ(p->getOpenFileName(nullptr, "Open"), "/data/a.fcs");
    ASSERT_EQ(prompter.asked().size(), 3u);
    EXPECT_EQ(prompter.asked()[0].kind, Kind::Warning);
    EXPECT_EQ(prompter.asked()[0].title, "Error loading data");
    EXPECT_EQ(prompter.asked()[1].kind, Kind::Critical);
    // A scripted button answers a notice too.
    prompter.answerButton(QMessageBox::Retry);
    // No default is named this time, so Retry can only come from the script.
    EXPECT_EQ(p->critical(nullptr, "Error", "Failed", QMessageBox::Ok | QMessageBox::Retry),
              QMessageBox::Retry);
}

TEST(PrompterTest, UnexpectedPromptsFailTheTest)
{
    // The macro passes only if its statement produces exactly one non-fatal failure containing the
    // given text. The EXPECT_EQ inside must therefore hold, and the prompter is created within the
    // statement so that anything it reports on destruction is caught too.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompter prompter;
            EXPECT_EQ(Prompter::current()->question(nullptr, "Unasked", "?"),
                      QMessageBox::NoButton);
        },
        "unscripted question \"Unasked\"");
    // An answer is queued, but of the wrong kind: a text cannot answer a question that wants a
    // button.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompter prompter;
            prompter.answerText("not a button");
            Prompter::current()->question(nullptr, "Q", "?");
        },
        "does not fit the question");
    // The question is asked with its default buttons, and Ok is not one of them.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompter prompter;
            prompter.answerButton(QMessageBox::Ok);
            Prompter::current()->question(nullptr, "Q", "?");
        },
        "not offered");
    // 11 lies just above the upper limit of 10 passed to getInt().
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompter prompter;
            prompter.answerInt(11);
            Prompter::current()->getInt(nullptr, "Count", "n:", 3, 1, 10);
        },
        "outside 1..10");
    // The list is not editable, so an answer has to be one of its entries, which "gamma" is not.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompter prompter;
            prompter.answerText("gamma");
            Prompter::current()->getItem(nullptr, "Pick", "Item:", {"alpha", "beta"}, 0, false);
        },
        "not a choice");
}

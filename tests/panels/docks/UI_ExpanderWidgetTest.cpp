/*
 * Drives a collapsible panel through its header inside a window with a vertical layout. Each
 * toggle shows in up to three places: the collapsed flag, the body's visibility and the arrow's
 * style sheet. The two flags given to make() choose the starting state and whether the parent
 * window is resized after a toggle. Tests that check visibility or size show the window first,
 * since a child of a hidden window never counts as visible.
 */
#include "panels/docks/UI_ExpanderWidget.h"

#include "panels/docks/UI_ExpanderWidgetHeader.h"

#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Compared as whole strings, so spacing and resource paths must match what the widget sets. The
// open arrow goes with the collapsed state, the close arrow with the expanded one.
const char* kCollapsedArrow = "QWidget {border-image: url(:/Icons/openArrowDrop) 0 0 0 0 stretch "
                              "stretch; border-width: 0px;}";
const char* kExpandedArrow = "QWidget {border-image: url(:/Icons/closeArrowDrop) 0 0 0 0 stretch "
                             "stretch; border-width: 0px;}";

// A window holding an expander, as the panels put one into their layout.
struct ExpanderFixture : ::testing::Test
{
    QWidget window;
    QVBoxLayout* layout = new QVBoxLayout(&window);

    UI_ExpanderWidget* make(bool expanded, bool resizeParent)
    {
        auto* expander = new UI_ExpanderWidget(&window, expanded, resizeParent);
        layout->addWidget(expander);
        return expander;
    }
    void click(UI_ExpanderWidget* expander)
    {
        QTest::mouseClick(expander->header(), Qt::LeftButton);
    }
};

} // namespace

TEST_F(ExpanderFixture, HeaderLooksAndArrowImagesExist)
{
    UI_ExpanderWidget* expander = make(true, false);
    UI_ExpanderWidgetHeader* header = expander->header();
    EXPECT_EQ(expander->objectName(), "UI_ExpanderWidget");
    EXPECT_EQ(expander->styleSheet(), "#UI_ExpanderWidget {border: 1px solid #B9B9B9;}");
    EXPECT_EQ(header->objectName(), "UI_ExpanderWidgetHeader");
    EXPECT_EQ(header->title->text(), "Text");
    EXPECT_EQ(header->arrow->size(), QSize(10, 10));
    EXPECT_EQ(header->arrow->styleSheet(), kExpandedArrow);
    expander->setTitle("Advanced Filtering");
    EXPECT_EQ(header->title->text(), "Advanced Filtering");
    // The style sheet comparison passes even if the image it names is missing, so the resources
    // are checked on their own.
    EXPECT_TRUE(QFile::exists(":/Icons/openArrowDrop"));
    EXPECT_TRUE(QFile::exists(":/Icons/closeArrowDrop"));
}

TEST_F(ExpanderFixture, CollapsedWithoutBodyHidesABodySetLaterUntilClicked)
{
    UI_ExpanderWidget* expander = make(false, false);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(expander->isCollapsed());
    EXPECT_EQ(expander->header()->arrow->styleSheet(), kCollapsedArrow);

    auto* body = new QLabel("body");
    expander->setBody(body);
    EXPECT_FALSE(body->isVisible());

    QSignalSpy clicks(expander->header(), &UI_ExpanderWidgetHeader::headerClicked);
    click(expander);
    ASSERT_EQ(clicks.count(), 1);
    // The argument is the state after the click: false here, because the panel was collapsed and
    // has just been expanded.
    EXPECT_FALSE(clicks[0][0].toBool());
    EXPECT_FALSE(expander->isCollapsed());
    EXPECT_TRUE(body->isVisible());
    EXPECT_EQ(expander->header()->arrow->styleSheet(), kExpandedArrow);

    click(expander);
    EXPECT_TRUE(expander->isCollapsed());
    EXPECT_FALSE(body->isVisible());

    // A replacement body keeps the collapsed state; the old one stays alive, out of the layout.
    auto* replacement = new QLabel("replacement");
    expander->setBody(replacement);
    EXPECT_FALSE(replacement->isVisible());
    EXPECT_EQ(expander->body(), replacement);
    // indexOf gives -1 for a widget the layout does not hold. The old body remains a child of the
    // expander, which therefore still deletes it.
    EXPECT_EQ(expander->layout()->indexOf(body), -1);
    EXPECT_EQ(body->parent(), expander);
}

TEST_F(ExpanderFixture, HideBodyWithoutBodyOnlyChangesTheFlagAndArrow)
{
    UI_ExpanderWidget* expander = make(true, true);
    expander->hideBody(true);
    EXPECT_TRUE(expander->isCollapsed());
    EXPECT_EQ(expander->header()->arrow->styleSheet(), kCollapsedArrow);
    expander->hideBody(false);
    EXPECT_FALSE(expander->isCollapsed());
    EXPECT_EQ(expander->body(), nullptr);
}

TEST_F(ExpanderFixture, ResizingParentFollowsItsSizeHintAfterEachToggle)
{
    UI_ExpanderWidget* expander = make(true, true);
    auto* body = new QLabel("tall body");
    body->setMinimumHeight(300);
    expander->setBody(body);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Starting from the size hint makes the later difference come from the body, not from spare
    // window space.
    window.resize(window.sizeHint());
    const int expandedHeight = window.height();

    click(expander);
    // Hiding the body frees at least its 300 pixels; asking for a drop of more than 250 leaves
    // some room for layout differences.
    EXPECT_LT(window.height(), expandedHeight - 250);
    EXPECT_EQ(window.size(), window.sizeHint());

    click(expander);
    EXPECT_GE(window.height(), 300);
    EXPECT_EQ(window.size(), window.sizeHint());
}

TEST_F(ExpanderFixture, WithoutResizingTheParentKeepsItsSize)
{
    UI_ExpanderWidget* expander = make(true, false);
    auto* body = new QLabel("tall body");
    body->setMinimumHeight(300);
    expander->setBody(body);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QSize before = window.size();
    click(expander);
    EXPECT_EQ(window.size(), before);
}

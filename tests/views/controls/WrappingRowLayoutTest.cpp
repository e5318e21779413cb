#include "views/controls/WrappingRowLayout.h"

#include "views/controls/ElidingLabel.h"

#include <QProxyStyle>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace {

// A control of known size: its preferred width, its minimum and whether it takes extra width.
struct Control
{
    int group;
    int hint;
    int minimum;
    bool expands = false;
    bool hidden = false;
    int maximum = QWIDGETSIZE_MAX;
    // An eliding label, which gives width only after the other controls.
    bool elides = false;
};

constexpr int kHeight = 20;

template <class Base> class Sized : public Base
{
public:
    template <class... Args>
    Sized(int hint, Args&&... args) : Base(std::forward<Args>(args)...), m_hint(hint)
    {
    }
    QSize sizeHint() const override { return QSize(m_hint, kHeight); }
    QSize minimumSizeHint() const override { return QSize(this->minimumWidth(), kHeight); }

private:
    int m_hint;
};

// The controls in a layout on `host`, grouped as `controls` says.
std::vector<QWidget*> addControls(QWidget* host, WrappingRowLayout* layout,
                                  const std::vector<Control>& controls)
{
    std::vector<QWidget*> widgets;
    for (size_t i = 0; i < controls.size(); ++i) {
        const Control& c = controls[i];
        QWidget* widget = c.elides ? static_cast<QWidget*>(new Sized<ElidingLabel>(
                                         c.hint, QStringLiteral("Point Opacity"), host))
                                   : new Sized<QWidget>(c.hint, host);
        widget->setMinimumSize(c.minimum, kHeight);
        widget->setMaximumWidth(c.maximum);
        widget->setSizePolicy(c.expands ? QSizePolicy::Expanding : QSizePolicy::Preferred,
                              QSizePolicy::Preferred);
        if (c.hidden)
            widget->hide();
        widgets.push_back(widget);
    }
    // Consecutive controls of one group share a row.
    for (size_t begin = 0; begin < controls.size();) {
        size_t end = begin;
        while (end < controls.size() && controls[end].group == controls[begin].group)
            ++end;
        if (end - begin == 1)
            layout->addGroup({widgets[begin]});
        else if (end - begin == 2)
            layout->addGroup({widgets[begin], widgets[begin + 1]});
        else
            ADD_FAILURE() << "groups of one or two controls only";
        begin = end;
    }
    return widgets;
}

} // namespace

// Where the controls go for a width: preferred widths while they fit, extra width to the expanding
// controls of the first row down to the last pixel, shrinking towards the minimums (the eliding
// labels last), wrapping by whole groups, and hidden controls taking no room.
TEST(WrappingRowLayoutTest, PlacesControlsByWidthWrapAndMinimum)
{
    struct Case
    {
        const char* what;
        int width;
        std::vector<Control> controls;
        // x, y, width of each control; hidden ones are not checked.
        std::vector<std::array<int, 3>> expected;
        int height;
    };
    // Three label-and-slider groups, as the point style row has them.
    const std::vector<Control> labelledSliders = {{0, 40, 40}, {0, 60, 30, true},
                                                  {1, 40, 40}, {1, 60, 30, true},
                                                  {2, 40, 40}, {2, 60, 30, true}};
    const Case cases[] = {
        {"preferred widths when all fit",
         300,
         {{0, 50, 30}, {1, 60, 40}},
         {{0, 0, 50}, {56, 0, 60}},
         kHeight},
        // 371 pixels between the gaps, 71 of them extra: 24, 24 and 23 to the sliders.
        {"a row of 401 pixels ends at 401",
         401,
         labelledSliders,
         {{0, 0, 40}, {46, 0, 84}, {136, 0, 40}, {182, 0, 84}, {272, 0, 40}, {318, 0, 83}},
         kHeight},
        {"a row of 403 pixels ends at 403",
         403,
         labelledSliders,
         {{0, 0, 40}, {46, 0, 85}, {137, 0, 40}, {183, 0, 84}, {273, 0, 40}, {319, 0, 84}},
         kHeight},
        {"an expanding control stops at its maximum",
         300,
         {{0, 50, 30, true, false, 80}},
         {{0, 0, 80}},
         kHeight},
        // 46 pixels short: the first control has 60 to spare above its minimum, the second 20.
        {"short of room the controls give in proportion to their spare width",
         200,
         {{0, 120, 60}, {1, 120, 100}},
         {{0, 0, 85}, {91, 0, 109}},
         kHeight},
        {"the eliding label gives only what the others cannot",
         120,
         {{0, 80, 30, false, false, QWIDGETSIZE_MAX, true}, {0, 100, 40}},
         {{0, 0, 74}, {80, 0, 40}},
         kHeight},
        {"a group whose minimums do not fit the row keeps its minimums",
         100,
         {{0, 80, 70}, {0, 80, 70}},
         {{0, 0, 70}, {76, 0, 70}},
         kHeight},
        {"a group moves to the next row only as a whole",
         150,
         {{0, 80, 60}, {1, 60, 50}, {1, 60, 50}},
         {{0, 0, 80}, {0, 24, 60}, {66, 24, 60}},
         2 * kHeight + 4},
        {"a wrapped expanding control keeps its preferred width",
         150,
         {{0, 80, 60}, {1, 60, 50, true}, {1, 40, 40}},
         {{0, 0, 80}, {0, 24, 60}, {66, 24, 40}},
         2 * kHeight + 4},
        {"a hidden control takes no width, gap or row",
         120,
         {{0, 50, 50}, {1, 100, 100, false, true}, {2, 50, 50}},
         {{0, 0, 50}, {}, {56, 0, 50}},
         kHeight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget host;
        auto* layout = new WrappingRowLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        layout->setVerticalSpacing(4);
        const std::vector<QWidget*> widgets = addControls(&host, layout, c.controls);
        ASSERT_EQ(c.expected.size(), widgets.size());

        EXPECT_EQ(layout->heightForWidth(c.width), c.height);
        layout->setGeometry(QRect(0, 0, c.width, c.height));
        for (size_t i = 0; i < widgets.size(); ++i) {
            if (c.controls[i].hidden)
                continue;
            SCOPED_TRACE("control " + std::to_string(i));
            const auto [x, y, width] = c.expected[i];
            EXPECT_EQ(widgets[i]->geometry(), QRect(x, y, width, kHeight));
        }
    }
}

namespace {

// A style that names its own control spacing, or leaves it to the kinds of controls (-1).
class SpacingStyle : public QProxyStyle
{
public:
    SpacingStyle(int metric, int byKind) : m_metric(metric), m_byKind(byKind) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override
    {
        if (metric == PM_LayoutHorizontalSpacing)
            return m_metric;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    int layoutSpacing(QSizePolicy::ControlType, QSizePolicy::ControlType, Qt::Orientation,
                      const QStyleOption*, const QWidget*) const override
    {
        return m_byKind;
    }

private:
    int m_metric;
    int m_byKind;
};

} // namespace

// Without a spacing of its own the layout spaces its controls as the Qt layouts beside it do: by
// its parent layout, else by the style of the widget it lays out.
TEST(WrappingRowLayoutTest, TheGapComesFromTheLayoutTheParentOrTheStyle)
{
    struct Case
    {
        const char* what;
        int ownSpacing;    // -1: none
        int parentSpacing; // -1: laid out on the widget directly
        int styleMetric;
        int styleByKind;
        int gap;
    };
    const Case cases[] = {
        {"its own spacing", 2, -1, 4, 9, 2},
        {"the style's layout spacing", -1, -1, 4, 9, 4},
        {"the style's spacing between two controls", -1, -1, -1, 9, 9},
        {"no spacing from the style at all", -1, -1, -1, -1, 0},
        {"the spacing of the layout it sits in", -1, 3, 4, 9, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpacingStyle style(c.styleMetric, c.styleByKind);
        QWidget host;
        host.setStyle(&style);
        auto* layout = new WrappingRowLayout();
        if (c.parentSpacing >= 0) {
            auto* column = new QVBoxLayout(&host);
            column->setSpacing(c.parentSpacing);
            column->addLayout(layout);
        } else {
            host.setLayout(layout);
        }
        layout->setContentsMargins(0, 0, 0, 0);
        if (c.ownSpacing >= 0)
            layout->setSpacing(c.ownSpacing);
        const std::vector<QWidget*> widgets =
            addControls(&host, layout, {{0, 50, 50}, {1, 50, 50}});
        layout->setGeometry(QRect(0, 0, 300, kHeight));
        EXPECT_EQ(widgets[1]->x(), 50 + c.gap);
        // Rows are as far apart as controls unless told otherwise.
        EXPECT_EQ(layout->heightForWidth(99 + c.gap), 2 * kHeight + c.gap);
    }
}

// The map widget on a real OpenGL context under Xvfb: mouse gestures and keys edit the two
// selections, screenshots are written as PNG files holding the map, and a picture that cannot be
// rendered is reported instead of written.
#include "ScatterplotWidgetGLFixture.h"
#include "ScriptedPrompter.h"
#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/settings/UI_Settings.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "engine/gl/OpenGLVersionFlags.h"
#include "engine/tsne/TsneEmbedding.h"
#include "panels/samples/UI_SampleSelectionWidget.h"
#include "panels/samples/UI_SampleStatisticsWidget.h"
#include "views/controls/UI_ColormapSelectionWidget.h"
#include "views/controls/UI_ProgressSpinnerWidget.h"
#include "views/controls/UI_TsneSettingsSliderWidget.h"
#include "views/map/UI_ScatterplotWidget.h"
#include "views/renderer/WQM_GLSLProgram.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLFunctions_3_3_Core>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

namespace {

// Corners and centre: point 0 (0.1, 0.1), 1 (0.9, 0.1), 2 (0.1, 0.9), 3 (0.9, 0.9), 4 (0.5, 0.5).
const std::vector<float> kFivePoints = {0, 0, 10, 0, 0, 10, 10, 10, 5, 5};

// Pixel (x, y) of an image as RGB, x from the left, y from the top.
QRgb pixelAt(const QImage& image, double ux, double uyFromTop)
{
    return image.pixel(int(ux * image.width()), int(uyFromTop * image.height()));
}

// Large opaque points in the sample colour, so that a picture shows each point's colour.
void showInSampleColours(UI_ScatterplotWidget* widget)
{
    WQM_PointRenderer& r = *widget->_renderer;
    {
        UI_ScatterplotWidget::ContextScope scope(widget);
        r._activeMarker = WQM_PointRenderer::SampleColoursMarker;
        r.loadMarkerValues();
    }
    r._pointOpacity = 1.0f;
    r._pointSize = 0.03f;
}

// The picture at `path` shows the points at (0, 0), (10, 0) and (0, 10) the right way up, in the
// sample colour, on white.
void expectThreeCornersUpright(const QString& path, const UI_ScatterplotWidget* widget)
{
    const QImage image(path);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(4096, 4096));
    const std::vector<uint8_t>& c = widget->_sampleSelection->colorBytes;
    ASSERT_EQ(c.size(), 3u);
    const QRgb sample = qRgb(c[0], c[1], c[2]);
    for (auto [x, yFromTop] : {std::pair{0.1, 0.9}, {0.9, 0.9}, {0.1, 0.1}}) {
        const QRgb p = pixelAt(image, x, yFromTop);
        EXPECT_NEAR(qRed(p), qRed(sample), 3) << x << "," << yFromTop;
        EXPECT_NEAR(qGreen(p), qGreen(sample), 3);
        EXPECT_NEAR(qBlue(p), qBlue(sample), 3);
    }
    for (auto [x, yFromTop] : {std::pair{0.9, 0.1}, {0.5, 0.5}, {0.02, 0.02}})
        EXPECT_EQ(pixelAt(image, x, yFromTop), qRgb(255, 255, 255)) << x << "," << yFromTop;
}

} // namespace

TEST_F(ScatterplotWidgetGLTest, InitialisationSetsUpTheRendererAndResizingPlacesTheChildren)
{
    setOpenGL33Available(false);
    setOpenGL43Available(false);
    setOpenGLRendererName("");
    openMap(kFivePoints);
    // Mesa's llvmpipe offers 4.5 core.
    EXPECT_TRUE(openGL33Available());
    EXPECT_TRUE(openGL43Available());
    // The map tells the t-SNE backends whether its OpenGL is a software rasteriser.
    {
        UI_ScatterplotWidget::ContextScope scope(widget.get());
        const auto* name = reinterpret_cast<const char*>(
            QOpenGLContext::currentContext()->functions()->glGetString(GL_RENDERER));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(softwareOpenGLRenderer(), isSoftwareRendererName(name)) << name;
    }
    WQM_PointRenderer& r = *widget->_renderer;
    EXPECT_TRUE(r._programsReady);
    EXPECT_EQ(r._viewWidth, unsigned(kSide));
    EXPECT_EQ(r._viewHeight, unsigned(kSide));
    EXPECT_FLOAT_EQ(r._sigma, 0.15f);
    // x to 2x - 1, y to 2y - 1, z to z - 1, column-major.
    const std::array<float, 16> expected = {{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, -1, -1, -1, 1}};
    for (size_t i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(r._mvpMatrix[i], expected[i]) << i;
    EXPECT_EQ(r._sampleColors, widget->_sampleSelection->colorBytes);

    widget->resize(300, 250);
    QApplication::processEvents();
    widget->grabFramebuffer();
    EXPECT_EQ(r._viewWidth, 300u);
    EXPECT_EQ(r._viewHeight, 250u);
    EXPECT_EQ(widget->_colormapPanel->pos(), QPoint(300 - 71, 10));
    EXPECT_EQ(widget->_spinner->pos(),
              QPoint(300 - widget->_spinner->width() - 10, 250 - widget->_spinner->height() - 10));
    EXPECT_EQ(widget->_settingsPanel->width(), 300);
    EXPECT_FALSE(widget->_spinner->isVisible());

    // The context's last moments release every GL object; the next initialisation makes them
    // again.
    widget->cleanup();
    EXPECT_EQ(r._vao, 0u);
    EXPECT_EQ(r._positionBuffer, 0u);
    EXPECT_FALSE(r._programsReady);
}

TEST_F(ScatterplotWidgetGLTest, DragsReplaceAddAndRemoveAndAltEditsTheSecondSelection)
{
    openMap(kFivePoints);
    // Replace: the bottom row.
    drag(at(0.05, 0.05), at(0.95, 0.2));
    EXPECT_EQ(selected(0), (std::set<int32_t>{0, 1}));
    // Live updates on both moves, then the release's update and finish.
    EXPECT_EQ(emitted(), firstSelectionSignals(3, 1));
    EXPECT_EQ(widget->_selection1, &widget->_renderer->_selections[0]);
    EXPECT_FALSE(widget->_renderer->_showSelectionRect);

    struct Step
    {
        Qt::KeyboardModifiers modifiers;
        QPoint from, to;
        std::set<int32_t> first, second;
    };
    const std::vector<Step> steps = {
        // Shift adds.
        {Qt::ShiftModifier, at(0.45, 0.45), at(0.55, 0.55), {0, 1, 4}, {}},
        // Control removes.
        {Qt::ControlModifier, at(0.05, 0.05), at(0.15, 0.15), {1, 4}, {}},
        // Shift wins over Control.
        {Qt::ShiftModifier | Qt::ControlModifier, at(0.05, 0.85), at(0.15, 0.95), {1, 2, 4}, {}},
        // Alt edits selection 2 only.
        {Qt::AltModifier, at(0.85, 0.85), at(0.95, 0.95), {1, 2, 4}, {3}},
        {Qt::AltModifier | Qt::ShiftModifier, at(0.45, 0.45), at(0.55, 0.55), {1, 2, 4}, {3, 4}},
    };
    for (const Step& step : steps) {
        drag(step.from, step.to, step.modifiers);
        EXPECT_EQ(selected(0), step.first);
        EXPECT_EQ(selected(1), step.second);
        const bool second = step.modifiers & Qt::AltModifier;
        EXPECT_EQ(emitted(), second ? secondSelectionSignals(3, 1) : firstSelectionSignals(3, 1));
    }
    EXPECT_EQ(widget->_selection2, &widget->_renderer->_selections[1]);

    // Without the second selection Alt changes nothing: the drag replaces selection 1.
    widget->secondarySelectionEnabled(false);
    drag(at(0.85, 0.85), at(0.95, 0.95), Qt::AltModifier);
    EXPECT_EQ(selected(0), (std::set<int32_t>{3}));
    EXPECT_EQ(selected(1), (std::set<int32_t>{3, 4}));
    EXPECT_EQ(emitted(), firstSelectionSignals(3, 1));
}

TEST_F(ScatterplotWidgetGLTest, MetaHoldsTheLiveUpdatesBackUntilTheRelease)
{
    openMap(kFivePoints);
    const QPoint from = at(0.05, 0.05), to = at(0.95, 0.2);
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, Qt::MetaModifier);
    mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::MetaModifier);
    EXPECT_EQ(selected(0), (std::set<int32_t>{0, 1}));
    EXPECT_EQ(emitted(), noSignals);
    EXPECT_TRUE(widget->_renderer->_showSelectionRect);
    mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, Qt::MetaModifier);
    EXPECT_EQ(emitted(), firstSelectionSignals(1, 1));
}

TEST_F(ScatterplotWidgetGLTest, ReleasesWithinOnePixelOfThePressAreClicks)
{
    openMap(kFivePoints);
    // The press lies in empty space; the move's rectangle covers points 0 and 1; the release
    // comes back near the press without another move.
    const QPoint press = at(0.05, 0.05);
    const struct
    {
        QPoint offset;
        bool drag;
    } cases[] = {{{1, 1}, false}, {{1, -1}, false}, {{0, 0}, false},
                 {{2, 0}, true},  {{0, -2}, true},  {{-2, 1}, true}};
    for (const auto& c : cases) {
        mouse(QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        mouse(QEvent::MouseMove, at(0.95, 0.2), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        mouse(QEvent::MouseButtonRelease, press + c.offset, Qt::LeftButton, Qt::NoButton,
              Qt::NoModifier);
        // A click replaces the rectangle's result by the cluster under the point: none, since
        // the map has not been clustered.
        EXPECT_EQ(selected(0), c.drag ? (std::set<int32_t>{0, 1}) : (std::set<int32_t>{}))
            << c.offset.x() << "," << c.offset.y();
        EXPECT_EQ(emitted(), firstSelectionSignals(2, 1));
        EXPECT_FALSE(widget->_renderer->_showSelectionRect);
    }
}

TEST_F(ScatterplotWidgetGLTest, ClicksSelectDensityClustersAndOnlyControlKeepsTheOthers)
{
    openClusteredMap();
    WQM_PointRenderer& r = *widget->_renderer;
    const std::set<int32_t>&low = lowBlob, &high = highBlob;
    std::set<int32_t> both = low;
    both.insert(high.begin(), high.end());

    click(at(0.105, 0.105));
    EXPECT_EQ(selected(0), low);
    EXPECT_EQ(emitted(), firstSelectionSignals(1, 1));
    // Control keeps the other clusters, and a second Control click takes its cluster out again.
    click(at(0.895, 0.895), Qt::ControlModifier);
    EXPECT_EQ(selected(0), both);
    click(at(0.895, 0.895), Qt::ControlModifier);
    EXPECT_EQ(selected(0), low);
    // Control with Shift is not exactly Control: the click starts over.
    click(at(0.895, 0.895), Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(selected(0), high);
    // Alt clicks fill selection 2 and leave selection 1.
    click(at(0.105, 0.105), Qt::AltModifier);
    EXPECT_EQ(selected(1), low);
    EXPECT_EQ(selected(0), high);
    // Empty space empties the target and still announces it.
    emitted();
    click(at(0.5, 0.5));
    EXPECT_EQ(selected(0), std::set<int32_t>{});
    EXPECT_EQ(emitted(), firstSelectionSignals(1, 1));

    // A drag clears the clusters' selection marks.
    ASSERT_TRUE(r._clusterSet->selection[0]);
    drag(at(0.05, 0.05), at(0.95, 0.95));
    EXPECT_EQ(selected(0), both);
    for (bool mark : r._clusterSet->selection)
        EXPECT_FALSE(mark);
}

TEST_F(ScatterplotWidgetGLTest, ANegativeHaloSizeMakesTheMapReadOnly)
{
    openMap(kFivePoints);
    drag(at(0.05, 0.05), at(0.95, 0.2));
    emitted();
    widget->_renderer->_haloSize = -1.0f;
    drag(at(0.05, 0.05), at(0.95, 0.95));
    click(at(0.5, 0.5));
    EXPECT_EQ(selected(0), (std::set<int32_t>{0, 1}));
    EXPECT_EQ(emitted(), noSignals);
}

TEST_F(ScatterplotWidgetGLTest, ControlAAndControlDSelectAndClearSelectionOne)
{
    openMap(kFivePoints);
    drag(at(0.85, 0.85), at(0.95, 0.95), Qt::AltModifier);
    emitted();

    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selected(0), (std::set<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(emitted(), firstSelectionSignals(1, 1));
    EXPECT_EQ(widget->_selection1, &widget->_renderer->_selections[0]);

    // Only exactly Control counts; Alt does not reach selection 2 here.
    for (Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier),
          Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        key(Qt::Key_D, modifiers);
        key(Qt::Key_A, modifiers);
    }
    EXPECT_EQ(selected(0), (std::set<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(selected(1), (std::set<int32_t>{3}));
    EXPECT_EQ(emitted(), noSignals);

    key(Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(selected(0), std::set<int32_t>{});
    EXPECT_EQ(selected(1), (std::set<int32_t>{3}));
    EXPECT_EQ(emitted(), firstSelectionSignals(1, 1));
}

TEST_F(ScatterplotWidgetGLTest, ControlPWritesTheMapUprightInTheSampleColours)
{
    // Three corners; a picture upside down would show a point at the top right instead of the
    // bottom right.
    openMap({0, 0, 10, 0, 0, 10});
    showInSampleColours(widget.get());
    QTemporaryDir folder;
    settingsInstance()->setValue(QStringLiteral("exportDefaultFilePath"), folder.path());
    ScriptedPrompter prompter;
    key(Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(prompter.asked().empty());
    expectThreeCornersUpright(QDir(folder.path()).filePath(QStringLiteral("Map.png")),
                              widget.get());
    // The picture's target lived only for the picture.
    EXPECT_EQ(widget->_renderer->_screenshotFbo, 0u);
}

// The picture's target is made for each picture: one taken right after the map's first frame,
// and one after the map's framebuffer was made anew by a resize, both hold the map, and the map
// on screen is drawn as before.
TEST_F(ScatterplotWidgetGLTest, AScreenshotAfterTheFirstFrameAndAfterAResizeHoldsTheMap)
{
    openMap({0, 0, 10, 0, 0, 10});
    showInSampleColours(widget.get());
    QTemporaryDir folder;
    const QString first = QDir(folder.path()).filePath(QStringLiteral("first.png"));
    ASSERT_TRUE(widget->saveScreenshot(first, false));
    expectThreeCornersUpright(first, widget.get());

    for (QSize size : {QSize(320, 180), QSize(150, 260)}) {
        SCOPED_TRACE(size.width());
        widget->resize(size);
        QApplication::processEvents();
        const QImage before = widget->grabFramebuffer();
        const QString path = QDir(folder.path()).filePath(QStringLiteral("resized.png"));
        ASSERT_TRUE(widget->saveScreenshot(path, false));
        expectThreeCornersUpright(path, widget.get());
        EXPECT_EQ(widget->_renderer->_screenshotFbo, 0u);
        EXPECT_EQ(widget->grabFramebuffer(), before);
    }
}

TEST_F(ScatterplotWidgetGLTest, AScreenshotThatCannotBeRenderedIsReportedAndNotWritten)
{
    openMap(kFivePoints);
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("shot.png"));
    WQM_PointRenderer& r = *widget->_renderer;

    // Too small a limit for the picture.
    r._maxScreenshotSize = 2048;
    {
        ScriptedPrompter prompter;
        EXPECT_FALSE(widget->saveScreenshot(path, true));
        ASSERT_EQ(prompter.asked().size(), 1u);
        EXPECT_EQ(prompter.asked()[0].kind, ScriptedPrompter::Kind::Warning);
    }
    EXPECT_FALSE(QFile::exists(path));
    r._maxScreenshotSize = 4096;

    // Rendered, but the folder does not exist.
    {
        ScriptedPrompter prompter;
        const QString missing = QDir(folder.path()).filePath(QStringLiteral("missing/shot.png"));
        EXPECT_FALSE(widget->saveScreenshot(missing, true));
        ASSERT_EQ(prompter.asked().size(), 1u);
        EXPECT_TRUE(prompter.asked()[0].text.contains(QStringLiteral("could not be saved")));
    }

    // A GL error while the picture is drawn.
    {
        UI_ScatterplotWidget::ContextScope scope(widget.get());
        auto* f = QOpenGLContext::currentContext()->versionFunctions<QOpenGLFunctions_3_3_Core>();
        ASSERT_NE(f, nullptr);
        // The point program deleted under the renderer: every draw with it fails.
        f->glDeleteProgram(r._programSimplePointsMarkers->program);
    }
    {
        ScriptedPrompter prompter;
        EXPECT_FALSE(widget->saveScreenshot(path, false));
        EXPECT_EQ(prompter.asked().size(), 1u);
    }
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ScatterplotWidgetGLTest, TheScreenshotDialogProposesTheMapNameAndRemembersTheFolder)
{
    openMap(kFivePoints);
    QTemporaryDir folder;
    settingsInstance()->setValue(QStringLiteral("exportDefaultFilePath"), folder.path());
    {
        // Cancelled: nothing written, the folder stays.
        ScriptedPrompter prompter;
        prompter.answerCancel();
        widget->takeScreenshot();
        ASSERT_EQ(prompter.asked().size(), 1u);
        const ScriptedPrompter::Prompt& asked = prompter.asked()[0];
        EXPECT_EQ(asked.kind, ScriptedPrompter::Kind::SaveFileName);
        EXPECT_EQ(asked.title, QStringLiteral("Save Screenshot"));
        EXPECT_EQ(asked.filter, QStringLiteral("PNG (*.png)"));
        EXPECT_EQ(asked.directory, QDir(folder.path()).filePath(QStringLiteral("Map.png")));
    }
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(settingsInstance()->value(QStringLiteral("exportDefaultFilePath")).toString(),
              folder.path());

    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("shots")));
    const QString path = QDir(folder.path()).filePath(QStringLiteral("shots/picture.png"));
    {
        ScriptedPrompter prompter;
        prompter.answerText(path);
        widget->takeScreenshot();
    }
    EXPECT_EQ(QImage(path).size(), QSize(4096, 4096));
    EXPECT_EQ(settingsInstance()->value(QStringLiteral("exportDefaultFilePath")).toString(),
              QDir(folder.path()).filePath(QStringLiteral("shots")));
}

TEST_F(ScatterplotWidgetGLTest, ControlPWithoutAFolderWritesIntoTheWorkingDirectory)
{
    openMap(kFivePoints);
    QTemporaryDir folder;
    const QString kept = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    key(Qt::Key_P, Qt::ControlModifier);
    QDir::setCurrent(kept);
    EXPECT_TRUE(QFile::exists(QDir(folder.path()).filePath(QStringLiteral("Map.png"))));
}

TEST_F(ScatterplotWidgetGLTest, AMapWithoutAnalysisHasNoRendererAndIgnoresInput)
{
    derivedfixture::loadFiles({{QStringLiteral("f0.fcs"), derivedfixture::Matrix(2, {0.0f})}});
    ::testing::internal::CaptureStdout();
    widget = std::make_unique<UI_ScatterplotWidget>(nullptr, nullptr);
    widget->resize(kSide, kSide);
    widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    widget->grabFramebuffer();
    std::fflush(stdout);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("no _analysis\n"), std::string::npos);
    EXPECT_EQ(widget->_renderer, nullptr);
    QSignalSpy updated(widget.get(), &UI_ScatterplotWidget::selectionUpdated);
    drag(at(0.05, 0.05), at(0.95, 0.95));
    key(Qt::Key_A, Qt::ControlModifier);
    ScriptedPrompter prompter;
    widget->takeScreenshot();
    EXPECT_FALSE(widget->saveScreenshot(QStringLiteral("unused.png"), true));
    EXPECT_EQ(updated.count(), 0);
    EXPECT_TRUE(prompter.asked().empty());
}

TEST_F(ScatterplotWidgetGLTest, MapsSharingAPanelAllHearItAndTakeTheirPagesAlongWhenTheyGo)
{
    openMap(kFivePoints);
    UI_TsneSettingsSliderWidget panel(analysis.get(), 30, nullptr);
    auto first = std::make_unique<UI_ScatterplotWidget>(analysis.get(), nullptr, &panel);
    auto second = std::make_unique<UI_ScatterplotWidget>(analysis.get(), nullptr, &panel);
    EXPECT_TRUE(first->_externalPanel);
    EXPECT_EQ(first->_settingsPanel, &panel);
    EXPECT_EQ(panel.optionWidgets.size(), 4);
    emit panel.secondarySelectionEnabledSignal(false);
    EXPECT_FALSE(first->_secondarySelectionEnabled);
    EXPECT_FALSE(second->_secondarySelectionEnabled);

    // The dock shows the pages of both maps; a map that goes takes its own out.
    panel.extendedSettingsDock();
    first.reset();
    const QList<QWidget*> pages = {static_cast<QWidget*>(second->_sampleSelection),
                                   static_cast<QWidget*>(second->_sampleStatistics)};
    EXPECT_EQ(panel.optionWidgets, pages);
    EXPECT_EQ(panel.optionTitles, (QList<QString>{"Select Samples", "Sample Statistics"}));
    second.reset();
    EXPECT_TRUE(panel.optionWidgets.isEmpty());
}

// Moving to another screen reads the pixel ratio again and gives the renderer the new device size.
TEST_F(ScatterplotWidgetGLTest, AScreenChangeReadsTheRatioAgainAndResizesTheRenderer)
{
    openMap(kFivePoints);
    QWidget window;
    window.resize(300, 250);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWindow* native = window.windowHandle();
    ASSERT_NE(native, nullptr);
    auto map = std::make_unique<UI_ScatterplotWidget>(analysis.get(), &window);
    map->resize(kSide, 150);
    map->show();
    map->grabFramebuffer();
    ASSERT_NE(map->_renderer, nullptr);
    WQM_PointRenderer& r = *map->_renderer;

    // As left by a screen of twice the density.
    map->_devicePixelRatio = 2.0f;
    {
        UI_ScatterplotWidget::ContextScope scope(map.get());
        ASSERT_TRUE(scope.isCurrent());
        r.resize(2 * kSide, 300, map->defaultFramebufferObject());
    }
    ASSERT_EQ(r._viewWidth, 2u * kSide);

    emit native->screenChanged(native->screen());
    EXPECT_FLOAT_EQ(map->_devicePixelRatio, float(map->devicePixelRatio()));
    EXPECT_EQ(r._viewWidth, unsigned(kSide * map->devicePixelRatio()));
    EXPECT_EQ(r._viewHeight, unsigned(150 * map->devicePixelRatio()));
    EXPECT_EQ(r._viewSide, std::min(r._viewWidth, r._viewHeight));
}

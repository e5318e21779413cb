/*
 * Shows one analysis as an interactive point map inside an OpenGL widget and turns mouse and
 * keyboard input into selections. The renderer owns the selections; _selection1 and _selection2
 * point at them, and signals announce their changes. initializeGL creates the renderer and runs
 * again for a new context, while cleanup releases the GL objects but keeps the renderer, so its
 * state outlives a context. Code that needs GL outside Qt's own paint calls goes through
 * ContextScope. Mouse positions are kept in logical pixels with y counted from the bottom and
 * converted by toDevice before they reach the renderer.
 */
#include "views/map/UI_ScatterplotWidget.h"

#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/settings/UI_Settings.h"
#include "data/ui/Prompter.h"
#include "data/ui/SaveFailureWarning.h"
#include "data/util/SafeFileName.h"
#include "data/util/SafeFileWrite.h"
#include "engine/analyses/WQM_Analysis.h"
#include "engine/gl/GLContextGuard.h"
#include "engine/gl/OpenGLVersionFlags.h"
#include "panels/metadata/MetaDataListWidget.h"
#include "panels/samples/UI_SampleSelectionWidget.h"
#include "panels/samples/UI_SampleStatisticsWidget.h"
#include "views/controls/UI_ColormapSelectionWidget.h"
#include "views/controls/UI_ProgressSpinnerWidget.h"
#include "views/controls/UI_TsneSettingsSliderWidget.h"
#include "views/map/UI_ScatterplotOverlayWidget.h"
#include "views/renderer/GlErrorReport.h"

#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLFunctions_4_3_Core>
#include <QScreen>
#include <QSignalBlocker>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace {

const char* const kWhatsThis =
    "<b>Mapview Mouse Selections</b><br>Left-click & dragging selects points within the "
    "square<br>Shift+Left-click & dragging adds points to selection 1<br>Ctrl+Left-click & "
    "dragging removes points from selection 1<br><br><br><b>Mapview Keyboard "
    "Selections</b><br>Ctrl+A: select all points in the current map as selection 1<br>Ctrl+D: "
    "deselect all points in selection 1<br><br>For selection 2 use the same combinations but keep "
    "Alt pressed.";

// The panel's sigma slider step that maps start with: 30 x 0.005 = 0.15.
const int kSigmaStep = 30;

// Presses and releases this many logical pixels apart or more (in x or in y) are drags.
const int kDragThreshold = 2;

// Shift adds (and wins over Control), Control removes, no modifier replaces.
int selectionMode(Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::ShiftModifier)
        return WQM_PointRenderer::AddToSelection;
    if (modifiers & Qt::ControlModifier)
        return WQM_PointRenderer::RemoveFromSelection;
    return WQM_PointRenderer::ReplaceSelection;
}

// Resolves the entry points of the context and records which GPU t-SNE backends the process can
// use, and whether its OpenGL is a software rasteriser.
void loadOpenGLEntryPoints(QOpenGLContext* context)
{
    // The context must be current here. glGetString may return null, which is recorded as an empty
    // name.
    const auto* renderer =
        reinterpret_cast<const char*>(context->functions()->glGetString(GL_RENDERER));
    setOpenGLRendererName(renderer ? std::string(renderer) : std::string());
    const QPair<int, int> version = context->format().version();
    auto* gl33 = context->versionFunctions<QOpenGLFunctions_3_3_Core>();
    auto* gl43 = context->versionFunctions<QOpenGLFunctions_4_3_Core>();
    // The pairs compare by major version first: a 4.1 context passes the 3.3 test and fails the
    // 4.3 one. The short-circuit keeps initializeOpenGLFunctions from running on a context that is
    // too old or on a null function table.
    setOpenGL33Available(version >= qMakePair(3, 3) && gl33 && gl33->initializeOpenGLFunctions());
    setOpenGL43Available(version >= qMakePair(4, 3) && gl43 && gl43->initializeOpenGLFunctions());
}

QString screenshotFileName(const WQM_Analysis* analysis)
{
    const QString name = analysis ? QString::fromStdString(analysis->name()) : QString();
    return safeFileName(name) + QStringLiteral(".png");
}

} // namespace

UI_ScatterplotWidget::ContextScope::ContextScope(UI_ScatterplotWidget* widget)
{
    // Before initializeGL has run there is no surface to make current; the guard stays empty and
    // isCurrent() reports false, so callers have to test it before issuing GL calls.
    if (!widget->context() || !widget->m_surface)
        return;
    m_guard = std::make_unique<GLContextGuard>(widget->context(), widget->m_surface);
    // A QOpenGLWidget draws into a framebuffer object of its own, not framebuffer 0, and making
    // the context current by hand does not bind it.
    if (m_guard->isCurrent())
        widget->context()->functions()->glBindFramebuffer(GL_FRAMEBUFFER,
                                                          widget->defaultFramebufferObject());
}

// Defined here, where GLContextGuard is a complete type, as the unique_ptr needs to delete it.
UI_ScatterplotWidget::ContextScope::~ContextScope() = default;

bool UI_ScatterplotWidget::ContextScope::isCurrent() const
{
    return m_guard && m_guard->isCurrent();
}

UI_ScatterplotWidget::UI_ScatterplotWidget(WQM_Analysis* analysis, QWidget* parent,
                                           UI_TsneSettingsSliderWidget* externalPanel)
    : QOpenGLWidget(parent), _analysis(analysis), _settingsPanel(externalPanel),
      _externalPanel(externalPanel != nullptr)
{
    // _settingsPanel is null at this point unless a panel was passed in; initUI uses that to
    // decide whether to create one.
    setMinimumSize(50, 50);
    initUI();
    setWhatsThis(QString::fromLatin1(kWhatsThis));
}

UI_ScatterplotWidget::~UI_ScatterplotWidget()
{
    // The context may outlive this part of the object; its last signal must not reach it.
    if (context())
        disconnect(context(), nullptr, this, nullptr);
    // The GL objects have to go first, while the renderer still exists and the base class has not
    // yet destroyed the context.
    cleanup();
    _renderer.reset();
    // A shared panel keeps its registered pages: take ours out before they go.
    for (QPointer<QWidget>& page : m_samplePages) {
        // The guarded pointer is null when the page was already deleted, for instance together
        // with a parent.
        if (!page)
            continue;
        if (_settingsPanel) {
            // optionWidgets and optionTitles are parallel lists, so the same index leaves both;
            // removing from one alone would shift the titles against the pages.
            const int index = _settingsPanel->optionWidgets.indexOf(page.data());
            if (index >= 0) {
                _settingsPanel->optionWidgets.removeAt(index);
                _settingsPanel->optionTitles.removeAt(index);
            }
        }
        delete page.data();
    }
}

void UI_ScatterplotWidget::initUI()
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);

    // A map without a shared panel gets its own as a child, placed at the bottom edge across the
    // full width. The event filter goes on this panel only, for the hover box handling in
    // eventFilter.
    if (!_settingsPanel) {
        _settingsPanel = new UI_TsneSettingsSliderWidget(_analysis, kSigmaStep, this);
        _settingsPanel->move(0, height() - _settingsPanel->height());
        _settingsPanel->setFixedWidth(width());
        _settingsPanel->installEventFilter(this);
    }
    connectPanel(_settingsPanel);

    // windowHandle() is null while the top-level window has no native window.
    if (QWindow* native = window()->windowHandle())
        connect(native, &QWindow::screenChanged, this, &UI_ScatterplotWidget::updatePixelRatio);
    _settingsPanel->show();

    _colormapPanel = new UI_ColormapSelectionWidget(this);
    _colormapPanel->move(width() - _colormapPanel->visibleWidth(), 10);
    _colormapPanel->show();

    _spinner = new UI_ProgressSpinnerWidget(this);
    _spinner->move(width() - _spinner->width() - 10, height() - _spinner->height() - 10);
    _spinner->hide();

    // Both pages are created without a parent and handed to the panel. m_samplePages remembers
    // them so that the destructor can take them out of a shared panel.
    _sampleSelection = new UI_SampleSelectionWidget();
    _settingsPanel->addOptionsWidget(_sampleSelection, QStringLiteral("Select Samples"));
    _sampleStatistics = new UI_SampleStatisticsWidget();
    _settingsPanel->addOptionsWidget(_sampleStatistics, QStringLiteral("Sample Statistics"));
    m_samplePages[0] = _sampleSelection;
    m_samplePages[1] = _sampleStatistics;
    connectDisplayChildren();
}

// The same wiring serves a panel of the map's own and one passed in from outside.
void UI_ScatterplotWidget::connectPanel(UI_TsneSettingsSliderWidget* panel)
{
    connect(panel, &UI_SettingsSliderWidget::screenshotButtonPressed, this,
            &UI_ScatterplotWidget::takeScreenshot);
    connect(panel, &UI_TsneSettingsSliderWidget::secondarySelectionEnabledSignal, this,
            &UI_ScatterplotWidget::secondarySelectionEnabled);
    connectDisplayCommands(panel);
}

// --- GL life cycle ---

void UI_ScatterplotWidget::initializeGL()
{
    // Qt calls initializeGL again when the widget moves to another top-level window and gets a new
    // context. The connection has to be made for each context so that its GL objects are released
    // while it still exists; UniqueConnection rules out a second one for the same context.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &UI_ScatterplotWidget::cleanup,
            Qt::UniqueConnection);
    // Kept for ContextScope, which needs a surface to make the context current outside Qt's calls.
    m_surface = context()->surface();
    loadOpenGLEntryPoints(context());
    _devicePixelRatio = float(devicePixelRatio());

    // Created once and reused for later contexts. Without an analysis there is no renderer, which
    // is why the other methods test for null.
    if (!_renderer) {
        if (_analysis)
            _renderer = std::make_unique<WQM_PointRenderer>(_analysis->name());
        else
            std::cout << "no _analysis" << std::endl;
    }
    const bool first = !m_initialised;
    m_initialised = true;
    if (!_renderer)
        return;

    // A new context has none of the renderer's objects.
    _renderer->initialize();

    _projection.setToIdentity();
    // Maps the unit square to the whole viewport: x = 0 lands on -1, 0.5 on 0 and 1 on 1. With
    // near 1 and far -1 the depth passes through unchanged, so a point at z = 0, moved to -1 by
    // the view, lies on the near limit and is still drawn.
    _projection.ortho(0.0f, 1.0f, 0.0f, 1.0f, 1.0f, -1.0f);
    _model.setToIdentity();
    _view.setToIdentity();
    _view.translate(0.0f, 0.0f, -1.0f);
    const QMatrix4x4 mvp = _projection * _view * _model;
    // constData() is column-major, the order OpenGL expects, so the 16 values are copied without
    // transposing.
    std::copy(mvp.constData(), mvp.constData() + 16, _renderer->_mvpMatrix.begin());

    // The first context takes its starting state from the panels: slider step 30 gives a sigma of
    // 30 x 0.005 = 0.15. Later contexts skip this, as the renderer object has kept its settings.
    if (first) {
        _renderer->setActiveSamples(_sampleSelection->sampleFlags, true);
        _renderer->setSampleColors(_sampleSelection->colorBytes);
        _renderer->setSigma(float(_settingsPanel->sigmaStep) * 0.005f);
    } else {
        // The new context's colour textures hold the sample colours only.
        reapplyIdColouring();
        // A new context means the map was floated or docked again: what the box said is stale.
        if (_hoverOverlay)
            _hoverOverlay->hide();
    }
    // The renderer works in device pixels, and the new context has a new framebuffer object, so
    // both are passed even if the widget kept its size.
    _renderer->resize(unsigned(toDevice(width())), unsigned(toDevice(height())),
                      defaultFramebufferObject());
    applyPendingDisplay();
}

void UI_ScatterplotWidget::resizeGL(int w, int h)
{
    if (!_renderer)
        return;
    // Qt passes logical sizes here, hence the conversion. The child widgets below are placed in
    // logical pixels and need none.
    _renderer->resize(unsigned(toDevice(w)), unsigned(toDevice(h)), defaultFramebufferObject());
    _settingsPanel->fitToParent(size());
    placeColormapPanel();
    if (_metaDataLegend && _metaDataLegend->isVisible())
        _metaDataLegend->move(width() - 296, 10);
    _spinner->move(width() - _spinner->width() - 10, height() - _spinner->height() - 10);
}

void UI_ScatterplotWidget::placeColormapPanel()
{
    // Uses the visible width, not the widget's full width: in a map 600 wide with 40 visible, the
    // panel starts at x = 560.
    _colormapPanel->move(width() - _colormapPanel->visibleWidth(), 10);
}

void UI_ScatterplotWidget::paintGL()
{
    if (_renderer)
        _renderer->render(defaultFramebufferObject());
}

void UI_ScatterplotWidget::updatePixelRatio()
{
    if (!_renderer)
        return;
    // Must be refreshed before the toDevice calls below, which multiply by it.
    _devicePixelRatio = float(devicePixelRatio());
    {
        // This slot runs outside Qt's GL callbacks, so the context has to be made current first.
        // If that fails, the resize is skipped and a repaint is still requested.
        ContextScope scope(this);
        if (scope.isCurrent())
            _renderer->resize(unsigned(toDevice(width())), unsigned(toDevice(height())),
                              defaultFramebufferObject());
    }
    update();
}

void UI_ScatterplotWidget::cleanup()
{
    // Reached both from the context's last signal and from the destructor. The renderer object
    // itself stays, so that initializeGL can fill a new context from it.
    if (!_renderer)
        return;
    ContextScope scope(this);
    _renderer->releaseGL();
}

int UI_ScatterplotWidget::toDevice(int logical) const
{
    // Fractions are cut off: 101 logical pixels at a ratio of 1.5 give 151, not 151.5.
    return int(float(logical) * _devicePixelRatio);
}

// --- Input ---

PointSelection*& UI_ScatterplotWidget::targetSelectionPointer()
{
    // Returns a reference to the pointer itself, so that callers can assign the renderer's result
    // to whichever selection the gesture addresses.
    return _targetSelection ? _selection2 : _selection1;
}

// Sent repeatedly while a drag goes on; emitFinished follows once at the release, which suits
// listeners whose work is too slow for every mouse move.
void UI_ScatterplotWidget::emitUpdated(bool target)
{
    if (target)
        emit secondarySelectionUpdated();
    else
        emit selectionUpdated();
}

void UI_ScatterplotWidget::emitFinished(bool target)
{
    if (target)
        emit secondarySelectionFinished();
    else
        emit selectionFinished();
}

void UI_ScatterplotWidget::secondarySelectionEnabled(bool enabled)
{
    _secondarySelectionEnabled = enabled;
}

void UI_ScatterplotWidget::mousePressEvent(QMouseEvent* event)
{
    // Remembered for the whole gesture: moves span the rectangle from this corner, and the release
    // measures its distance from it.
    _pressX = event->x();
    _pressY = bottomBasedY(event->pos());
    if (!_menuShown && event->button() == Qt::LeftButton) {
        // The selection display off (only through the INI file) makes the map read-only.
        if (!_renderer || _renderer->selectionDisplayOff())
            return;
        // The target is fixed at the press, so letting go of Alt during the drag does not switch
        // selections. The add or remove mode, in contrast, is read again at every move.
        if (_secondarySelectionEnabled)
            _targetSelection = (event->modifiers() & Qt::AltModifier) != 0;
        _pressed = true;
        // Starts with a rectangle of no extent, in device pixels, so the selection pointer is
        // valid before the first move.
        const int x = toDevice(_pressX), y = toDevice(_pressY);
        targetSelectionPointer() = &_renderer->selectRectangle(
            {{x, y, x, y}}, selectionMode(event->modifiers()), _targetSelection ? 1 : 0);
        _renderer->showSelectionRectangle(true);
        // No legend selection survives a map gesture.
        if (_metaDataLegend) {
            // Without the blocker, clearing the legend would emit its signals and could act on the
            // selection just begun.
            const QSignalBlocker blocker(_metaDataLegend);
            _metaDataLegend->clearSelection();
        }
        update();
    } else if (event->button() == Qt::RightButton) {
        showContextMenu(event->pos());
    }
}

void UI_ScatterplotWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (_menuShown)
        return;
    // A wait cursor set for the application means a long computation is running; neither dragging
    // nor hovering may touch the map meanwhile.
    if (const QCursor* cursor = QApplication::overrideCursor())
        if (cursor->shape() == Qt::WaitCursor)
            return;
    if (event->buttons() != Qt::NoButton) {
        // A button held without an accepted press on this map, such as a right button, does not
        // select.
        if (!_pressed || !_renderer || _renderer->selectionDisplayOff())
            return;
        // The rectangle is always evaluated whole, from the press corner to the cursor, so
        // shrinking it during a drag is handled as well as growing it.
        targetSelectionPointer() = &_renderer->selectRectangle(
            {{toDevice(_pressX), toDevice(_pressY), toDevice(event->x()),
              toDevice(bottomBasedY(event->pos()))}},
            selectionMode(event->modifiers()), _targetSelection ? 1 : 0);
        // Meta holds the announcements back until the release.
        if (!(event->modifiers() & Qt::MetaModifier))
            emitUpdated(_targetSelection);
        update();
        return;
    }
    hoverAt(event->pos());
}

void UI_ScatterplotWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button resets the target to the first selection and announces nothing.
    if (event->button() != Qt::LeftButton) {
        _targetSelection = false;
        return;
    }
    if (_renderer && _renderer->selectionDisplayOff())
        return;
    // The left release that follows an open context menu just ends the menu state; treating it as
    // a click would change the selection.
    if (_menuShown) {
        _menuShown = false;
        _targetSelection = false;
        return;
    }
    _pressed = false;
    if (!_renderer) {
        _targetSelection = false;
        return;
    }
    // Compared in logical pixels: a press at (100, 200) released at (101, 201) is a click, at
    // (102, 200) a drag.
    const int x = event->x(), y = bottomBasedY(event->pos());
    const bool drag =
        std::abs(x - _pressX) >= kDragThreshold || std::abs(y - _pressY) >= kDragThreshold;
    // After a drag the selection is no longer that of a picked cluster, so the cluster set's own
    // selection is cleared.
    if (drag) {
        // The selection already holds the rectangle's result.
        if (WQM_DerivedDataClusters* clusters = _renderer->clusterSet())
            clusters->clearClusterSelection();
    } else {
        // The comparison is exact: Control together with Shift or Alt does not count as Control
        // for a click, unlike in selectionMode.
        targetSelectionPointer() = &_renderer->clickCluster(
            toDevice(x), toDevice(y), event->modifiers() == Qt::ControlModifier,
            _targetSelection ? 1 : 0);
    }
    // A click's rubber band of no extent would otherwise stay on screen.
    _renderer->showSelectionRectangle(false);
    // Copied before the reset, because slots called by the signals may start new work and should
    // find the target back at the first selection.
    const bool target = _targetSelection;
    _targetSelection = false;
    emitUpdated(target);
    emitFinished(target);
    update();
}

void UI_ScatterplotWidget::keyPressEvent(QKeyEvent* event)
{
    // Control must be the only modifier; combinations with Shift or Alt are ignored here.
    if (event->modifiers() != Qt::ControlModifier || !_renderer)
        return;
    switch (event->key()) {
    case Qt::Key_P: {
        UI_Settings* settings = settingsInstance();
        settings->sync();
        const QString folder = settings->value(QStringLiteral("exportDefaultFilePath")).toString();
        // The shortcut writes straight into the export folder without a dialog, so it asks for a
        // log line naming the file.
        saveScreenshot(QDir(folder).filePath(screenshotFileName(_analysis)), true);
        break;
    }
    case Qt::Key_A:
        // Refreshes the pointer to the renderer's first selection; the keyboard commands leave
        // _selection2 untouched.
        _selection1 = &_renderer->selectAll();
        emit selectionUpdated();
        emit selectionFinished();
        update();
        break;
    case Qt::Key_D:
        _selection1 = &_renderer->selection(0);
        // Clears the renderer's own list in place, so the renderer and the listeners see the same
        // empty selection.
        _selection1->clear();
        emit selectionUpdated();
        emit selectionFinished();
        update();
        break;
    default:
        break;
    }
}

void UI_ScatterplotWidget::leaveEvent(QEvent* event)
{
    if (_hoverOverlay)
        _hoverOverlay->hide();
    QOpenGLWidget::leaveEvent(event);
}

void UI_ScatterplotWidget::hideEvent(QHideEvent* event)
{
    if (_hoverOverlay)
        _hoverOverlay->hide();
    QOpenGLWidget::hideEvent(event);
}

bool UI_ScatterplotWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Moving from the map onto a child widget sends the map no leave event, so the box would stay
    // up over the panel. The event itself is passed on to the base class.
    if (watched == _settingsPanel && event->type() == QEvent::Enter && _hoverOverlay)
        _hoverOverlay->hide();
    return QOpenGLWidget::eventFilter(watched, event);
}

// --- Screenshots ---

void UI_ScatterplotWidget::takeScreenshot()
{
    if (!_renderer)
        return;
    UI_Settings* settings = settingsInstance();
    settings->sync();
    const QString folder = settings->value(QStringLiteral("exportDefaultFilePath")).toString();
    const QString path = Prompter::current()->getSaveFileName(
        this, QStringLiteral("Save Screenshot"),
        QDir(folder).filePath(screenshotFileName(_analysis)), QStringLiteral("PNG (*.png)"));
    // An empty path means the dialog was cancelled; the remembered folder then stays as it was.
    if (path.isEmpty())
        return;
    saveScreenshot(path, false);
    // The chosen folder becomes the next default whatever the outcome of the save, since the
    // result is not consulted.
    settings->setValue(QStringLiteral("exportDefaultFilePath"),
                       QFileInfo(path).absoluteDir().absolutePath());
    settings->sync();
}

bool UI_ScatterplotWidget::saveScreenshot(const QString& path, bool log)
{
    if (!_renderer)
        return false;
    std::vector<unsigned char> pixels;
    bool rendered = false;
    {
        // The inner block ends the context scope before any message box opens, as a dialog runs
        // its own event loop in which other widgets may paint.
        ContextScope scope(this);
        // The size test comes before the rendering: a picture side above the renderer's limit is
        // refused and ends in the warning below.
        if (scope.isCurrent() && rendererGL() &&
            _renderer->_maxScreenshotSize >= unsigned(screenshotSide)) {
            // The renderer makes its target for the picture and refuses one it cannot complete.
            const unsigned long long errorsBefore = glErrorCount();
            rendered = _renderer->renderScreenshot(_renderer->drawMode(), screenshotSide, pixels);
            reportGlErrors("UI_ScatterplotWidget", __LINE__);
            // Any GL error counted during the pass voids the picture, even when the renderer
            // reported success.
            rendered = rendered && glErrorCount() == errorsBefore;
        }
    }
    // Nothing has touched the target path yet, so a file already there is kept.
    if (!rendered) {
        Prompter::current()->warning(this, QStringLiteral("Screenshot"),
                                     QStringLiteral("The screenshot could not be rendered. "
                                                    "No file was written."));
        return false;
    }
    // Rows are read top-down: the offscreen pass draws the map flipped.
    const QImage image(pixels.data(), screenshotSide, screenshotSide, screenshotSide * 3,
                       QImage::Format_RGB888);
    // The image wraps the pixel buffer without copying it, so the vector must stay alive and
    // unchanged until the encoder is done. Its rows are packed at three bytes per pixel, which is
    // why the row length was given explicitly. The encoder's result is returned to the writer, so
    // a failed encoding counts as a failed write.
    const FileWriteResult written =
        writeFileSafely(path, [&](QIODevice& file) { return image.save(&file, "PNG"); });
    if (!written.ok()) {
        warnSaveFailed(this, QStringLiteral("Screenshot"),
                       QStringLiteral("The screenshot could not be saved to ") + written.path +
                           QStringLiteral("."),
                       written);
        return false;
    }
    // Asked for by the keyboard shortcut, where the user has not picked the path in a dialog.
    if (log)
        qDebug().noquote() << QStringLiteral("\nScreenshot Saved to ") + path + QStringLiteral(".");
    return true;
}

/*
 * Shows one exploration hierarchy in a web page and passes the page's clicks on to the rest of the
 * program. js_selectData remembers the chosen hierarchy by name, and shownExploration looks it up
 * again for each later use. Drill-down and raise requests leave as signals, a cluster click fills
 * a global selection, and the two exports write the drawing or the data. Refreshes arrive through
 * dataRefreshed and reach the page at once or, while updates are held, in one go on release.
 */
#include "views/hierarchy/UI_HierarchyWidget.h"

#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataExploration.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/manager/WQM_DataManager.h"
#include "data/manager/WQM_UiInterface.h"
#include "data/settings/DefaultMarkerStates.h"
#include "data/util/JsonEscape.h"
#include "views/web/WebExport.h"
#include "views/web/WebPage.h"

#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QGridLayout>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include <algorithm>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerHierarchyResources()
{
    Q_INIT_RESOURCE(hierarchy_pages);
}

namespace {

const QString exportKey = QStringLiteral("exportDefaultFilePath");

void initHierarchyResources()
{
    // The initializer of a local static runs once, so further widgets do not register the pages
    // again. The comma expression only supplies a value for the variable.
    static const bool registered = (registerHierarchyResources(), true);
    (void)registered;
}

// A long computation shows the wait cursor and keeps processing events; page requests arriving
// then are dropped.
bool busy()
{
    // overrideCursor() returns null when no override is set, which counts as not busy.
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

// {"names": ["CD3", "CD4"]}: the long names of the merged header's dimensions.
QString markerNamesJson(const WQM_FileHeader& header)
{
    std::string json = "{\"names\": [";
    for (uint64_t i = 0; i < header.dimensionCount(); ++i) {
        if (i > 0)
            json += ", ";
        // Names are escaped because a quote or backslash in one would break the JSON. A header
        // without dimensions gives an empty array.
        json += "\"" + jsonEscape(header.dimensionName(int32_t(i)).toStdString()) + "\"";
    }
    json += "]}";
    return QString::fromStdString(json);
}

// Compares whole names and returns the first match, or null when there is none.
WQM_DerivedDataClusters* findClusters(const std::string& name)
{
    for (WQM_DerivedDataClusters* clusters : WQM_DataManager::instance()->listDerivedDataClusters())
        if (clusters->name() == name)
            return clusters;
    return nullptr;
}

} // namespace

UI_HierarchyWidget::UI_HierarchyWidget(int mode, QWidget* parent)
    : UI_DockableWidget(parent), m_mode(mode)
{
    initHierarchyResources();
    m_webView = new QWebView(contentWidget());
    m_webView->setContextMenuPolicy(Qt::NoContextMenu);
    gridLayout()->addWidget(m_webView, 0, 0);
    m_mainFrame = m_webView->page()->mainFrame();
    connect(m_webView, &QWebView::loadFinished, this, &UI_HierarchyWidget::webViewFinishedLoading);
    prepareWebView(m_webView, this);

    // Both folders use the same file names, so the mode only picks the folder. Any mode other than
    // Icicle, SunburstDemo included, gets the general one.
    const QString folder =
        mode == Icicle ? QStringLiteral(":/hierarchy_icicle/") : QStringLiteral(":/hierarchy/");
    loadWebPage(m_webView, folder, QStringLiteral("hierarchy.html"));
    m_styleBlock = pageStyleBlock(folder + QStringLiteral("hierarchy.css"));
}

UI_HierarchyWidget::~UI_HierarchyWidget()
{
    deleteWebView(m_webView, this);
}

// Searching by name means no pointer is kept that could dangle. A removed hierarchy gives null,
// and one registered later under the same name is found again. The flag tells "nothing chosen yet"
// apart from a hierarchy whose name is empty.
WQM_DerivedDataExploration* UI_HierarchyWidget::shownExploration() const
{
    if (!m_hasShownExploration)
        return nullptr;
    for (WQM_DerivedDataExploration* exploration :
         WQM_DataManager::instance()->listDerivedDataExplorations())
        if (exploration->name() == m_shownName)
            return exploration;
    return nullptr;
}

void UI_HierarchyWidget::connectJs()
{
    exposeToPage(m_mainFrame, this);
}

void UI_HierarchyWidget::js_debug(QString text)
{
    if (busy())
        return;
    writePageDebugLine(text);
}

void UI_HierarchyWidget::js_selectData(QString text)
{
    qDebug().noquote() << "Data Selected: " + text;
    WQM_DataManager* manager = WQM_DataManager::instance();

    // Marker states and names go out before the hierarchy is looked up, so the page gets them even
    // when the name is unknown. They also precede the data, ready for when it is drawn.
    const std::vector<bool> markers = defaultMarkerStates()->markerStates;
    if (!markers.empty()) {
        QList<int> selection;
        selection.reserve(int(markers.size()));
        for (bool on : markers)
            selection.append(on ? 1 : 0);
        emit qt_setMarkerSelection(selection);
    }
    if (manager->header())
        emit qt_setMarkerNames(markerNamesJson(*manager->header()));

    WQM_DerivedDataExploration* exploration = manager->getDerivedDataExploration(text, true);
    if (!exploration)
        return;
    m_hasShownExploration = true;
    m_shownName = exploration->name();
    // A hierarchy without nodes has no JSON, which the page could not parse.
    const std::string& json = exploration->getJson();
    if (!json.empty())
        emit qt_setData(QString::fromStdString(json));
}

void UI_HierarchyWidget::js_drillIntoCluster(QString name, QString clusterName, int clusterId,
                                             QString parentName, int activeMarker)
{
    if (busy())
        return;
    qDebug().noquote() << "Zoom into : " + name + " of " + clusterName +
                              ", id: " + QString::number(clusterId) + " parent: " + parentName;
    // The first argument is null when nothing is shown or the hierarchy is gone, so receivers have
    // to allow for that.
    emit drillIntoCluster(shownExploration(), name, clusterName, clusterId, parentName,
                          activeMarker);
}

void UI_HierarchyWidget::js_saveSVG(QString xml)
{
    if (busy())
        return;
    WQM_DerivedDataExploration* exploration = shownExploration();
    if (!exploration)
        return;
    exportWithSaveDialog(this, exportKey, QStringLiteral("svg"),
                         QString::fromStdString(exploration->name()) + QStringLiteral(".svg"),
                         tr("SVG Image Files (*.svg)"), completeSvg(xml, m_styleBlock));
}

void UI_HierarchyWidget::js_saveJSON()
{
    if (busy())
        return;
    WQM_DerivedDataExploration* exploration = shownExploration();
    if (!exploration)
        return;
    // The file is a script that assigns the JSON as a quoted string. The escaped form is needed
    // because a bare double quote inside the text would end that string early.
    const QString script = QStringLiteral("var data = \"") +
                           QString::fromStdString(exploration->getEscapedJson()) +
                           QStringLiteral("\";");
    exportWithSaveDialog(this, exportKey, QStringLiteral("js"),
                         QString::fromStdString(exploration->name()) + QStringLiteral(".js"),
                         tr("JSON Files (*.js)"), script);
}

void UI_HierarchyWidget::js_raiseView(QString name, int setMarkerIdx)
{
    if (busy())
        return;
    emit raiseView(name, setMarkerIdx);
}

void UI_HierarchyWidget::js_selectCluster(int selectionId, QString clusterName, int clusterId)
{
    if (busy())
        return;
    // The page sends only selections 0 and 1 and clusters of the hierarchy it was given; anything
    // else (a stale page, a hierarchy changed meanwhile) is ignored.
    WQM_DataManager* manager = WQM_DataManager::instance();
    if (selectionId != 0 && selectionId != 1)
        return;
    // Here clusterName names a whole cluster set and clusterId is a position in it. In a set of
    // five clusters, ids 0 to 4 pass; the check protects the index into members below.
    WQM_DerivedDataClusters* clusters = findClusters(clusterName.toStdString());
    if (!clusters || clusterId < 0 || clusterId >= clusters->clusterCount())
        return;
    WQM_DerivedDataPoints* selection = manager->getSelection(selectionId);
    if (!selection)
        return;
    selection->points = clusters->members[size_t(clusterId)];
    selection->setOutOfDate();
    // Points, state and origin are all set before the callback runs, so its receiver sees a
    // complete selection and can tell that this widget changed it.
    selection->origin = this;
    if (selection->callback)
        selection->callback->dataRefreshed(selection);
}

void UI_HierarchyWidget::dataRefreshed(void* data)
{
    // The hub passes any derived data or the data manager: only registered hierarchies count.
    const std::vector<WQM_DerivedDataExploration*> explorations =
        WQM_DataManager::instance()->listDerivedDataExplorations();
    // Only the address is compared, so the cast is harmless for other kinds of data: the pointer
    // is not followed until it is found in the list.
    const auto found = std::find(explorations.begin(), explorations.end(),
                                 static_cast<WQM_DerivedDataExploration*>(data));
    if (found == explorations.end())
        return;
    WQM_DerivedDataExploration* exploration = *found;
    emit qt_addAvailableData(QString::fromStdString(exploration->name()));
    if (exploration != shownExploration())
        return;
    // The flag records that something changed, not how often. Three refreshes during a hold lead
    // to a single send, with the JSON as it is at release.
    if (m_holdUpdates)
        m_updatePending = true;
    else
        sendShownData();
}

void UI_HierarchyWidget::sendShownData()
{
    // Cleared before the early return, so an update for a hierarchy that has vanished does not
    // stay pending.
    m_updatePending = false;
    WQM_DerivedDataExploration* exploration = shownExploration();
    if (!exploration)
        return;
    const std::string& json = exploration->getJson();
    if (!json.empty())
        emit qt_setData(QString::fromStdString(json));
}

// The hold is a plain switch, not a counter: one call with false releases it however many calls
// with true came before. It delays refreshes only; a choice made in js_selectData is sent at once.
void UI_HierarchyWidget::holdPageUpdates(bool hold)
{
    m_holdUpdates = hold;
    if (!hold && m_updatePending)
        sendShownData();
}

void UI_HierarchyWidget::webViewFinishedLoading(bool ok)
{
    (void)ok;
    // Hierarchies registered before the page was ready are announced here; later ones are
    // announced by dataRefreshed.
    for (WQM_DerivedDataExploration* exploration :
         WQM_DataManager::instance()->listDerivedDataExplorations())
        emit qt_addAvailableData(QString::fromStdString(exploration->name()));
    if (m_mode == SunburstDemo)
        emit qt_setDemoMode();
}

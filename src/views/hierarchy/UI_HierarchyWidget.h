#pragma once
// A dock that shows one exploration hierarchy (the tree of maps with their thumbnails and top
// markers) as a web page, the sunburst page (":/hierarchy/") or the icicle page
// (":/hierarchy_icicle/"), and turns the page's clicks into actions on the maps: raise a map's
// dock, put a cluster's cells into a global selection, drill into a cluster, save the picture or
// the hierarchy.
//
// While a long computation shows the wait cursor, the page's requests (other than choosing an
// exploration) are dropped.
#include "panels/docks/UI_DockableWidget.h"

#include <QList>
#include <QString>

#include <string>

class QWebFrame;
class QWebView;
class WQM_DerivedDataExploration;

class UI_HierarchyWidget : public UI_DockableWidget
{
    Q_OBJECT
public:
    // Which page the view shows: Icicle the icicle page, any other mode the sunburst page;
    // SunburstDemo also switches the sunburst page to its demo layout after every load.
    enum Mode : int { Sunburst = 0, Icicle = 1, SunburstDemo = 2 };

    explicit UI_HierarchyWidget(int mode, QWidget* parent = nullptr);
    ~UI_HierarchyWidget() override;

    int mode() const { return m_mode; }
    QWebView* webView() const { return m_webView; }
    // The exploration the page shows, looked up again by name (a hierarchy registered anew under
    // the same name replaces the old object); null before the page chose one.
    WQM_DerivedDataExploration* shownExploration() const;
    const QString& styleBlock() const { return m_styleBlock; }
    // While held, a change of the shown hierarchy does not redraw the page; the release shows the
    // last change once. The viewer's start holds it while every map hands in its thumbnails: each
    // redraw takes the whole hierarchy with all its pictures.
    void holdPageUpdates(bool hold);

signals:
    void qt_setData(QString data);
    void qt_addAvailableData(QString name);
    void qt_setMarkerSelection(QList<int> selection);
    void qt_setMarkerNames(QString names);
    void qt_setDemoMode();
    // For the main window: make a map of one cluster of the shown exploration.
    void drillIntoCluster(WQM_DerivedDataExploration* exploration, QString oldName,
                          QString clusterName, int clusterId, QString parentName, int activeMarker);
    // For the main window: raise the dock titled `name`, coloured by marker setMarkerIdx (-1 none).
    void raiseView(QString name, int setMarkerIdx);

public slots:
    void js_debug(QString text);
    void js_selectData(QString text);
    void js_drillIntoCluster(QString name, QString clusterName, int clusterId, QString parentName,
                             int activeMarker);
    void js_saveSVG(QString xml);
    void js_saveJSON();
    void js_raiseView(QString name, int setMarkerIdx);
    void js_selectCluster(int selectionId, QString clusterName, int clusterId);
    void connectJs();
    void dataRefreshed(void* data);
    void webViewFinishedLoading(bool ok);

private:
    void sendShownData();

    QWebView* m_webView = nullptr;
    QWebFrame* m_mainFrame = nullptr;
    bool m_hasShownExploration = false;
    std::string m_shownName;
    QString m_styleBlock;
    int m_mode = Sunburst;
    bool m_holdUpdates = false;
    bool m_updatePending = false;
};

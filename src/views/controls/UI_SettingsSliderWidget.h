#pragma once
// The dark, half-transparent strip along the bottom edge of a map view. It slides up over the map
// to show its controls and down out of sight, lifts a handle when the pointer nears the bottom
// edge, asks its owner for screenshots and opens a floating "Extended Settings" dock holding the
// pages its owner registers. The map control panels derive from it and add the controls.
#include <QList>
#include <QSize>
#include <QString>
#include <QWidget>

class QGridLayout;
class QPropertyAnimation;
class QPushButton;
class UI_DockableContainerWidget;

class UI_SettingsSliderWidget : public QWidget
{
    Q_OBJECT

public:
    explicit UI_SettingsSliderWidget(QWidget* parent);
    ~UI_SettingsSliderWidget() override;

    // Keeps the strip along the parent's bottom edge: inside it when open, just below it when
    // closed; the strip takes the parent's width.
    virtual void fitToParent(QSize parentSize);

    void showHandle();
    void hideHandle();
    void slideUp();
    void slideDown();

    // The "Extended Settings" dock, created on the first call.
    UI_DockableContainerWidget* extendedSettingsDock();
    // Registers a page of the dock (added at once when the dock exists).
    void addOptionsWidget(QWidget* widget, const QString& title);

    // A strip whose controls need more than the usual 110 pixels grows to `height`; it stays
    // where it was along the parent's bottom edge.
    void setPanelHeight(int height);

    QSize parentSize() const { return QSize(parentWidth, parentHeight); }
    bool isOpen() const { return open; }
    bool isHandleShown() const { return handleShown; }

    QWidget* repaintTarget = nullptr;
    QPropertyAnimation* geometryAnimation = nullptr;
    QGridLayout* panelGrid = nullptr;
    QPushButton* optionsButton = nullptr;
    QPushButton* cameraButton = nullptr;
    QPushButton* handleButton = nullptr;
    // 110 pixels unless the controls need more (setPanelHeight).
    int panelHeight = 110;
    int parentWidth = -1;
    int parentHeight = -1;
    bool open = true;
    bool handleShown = false;
    int handleHeight = 15;
    QString openArrowStyle;
    QString closeArrowStyle;
    UI_DockableContainerWidget* settingsDock = nullptr;
    QList<QWidget*> optionWidgets;
    QList<QString> optionTitles;

signals:
    void screenshotButtonPressed();

public slots:
    void toggle();
    void toggleHandleStyle();
    void openOptions();
    void openScreenshotDialog();

private:
    void animateTo(int duration, int y);
};

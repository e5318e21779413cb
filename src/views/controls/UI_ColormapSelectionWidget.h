#pragma once
// The colour-map chooser at the top right of a map. Closed, only its left part shows: the active
// colour map as a vertical strip between the "high" and "low" value labels. A click on the strip
// slides the panel 555 px to the left to reveal the fifteen colour maps and the "Discrete
// Colormap" switch; choosing a map announces it and slides the panel back.
#include <QString>
#include <QWidget>

#include <array>

class QLabel;
class QPropertyAnimation;
class QPushButton;
class UI_MaterialCheckBoxWidget;

class UI_ColormapSelectionWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int colormapCount = 15;

    explicit UI_ColormapSelectionWidget(QWidget* parent = nullptr);
    ~UI_ColormapSelectionWidget() override;

    // Makes `index` (0 to 14; others are ignored) the active map and shows the discrete or the
    // continuous images. Emits nothing.
    void setColormap(int index, bool discrete);

    void slideOpen();
    void slideClose();

    int currentColormap() const { return _currentColormap; }
    bool discrete() const { return _discrete; }
    QPushButton* activeButton() const { return _activeButton; }
    QPushButton* colormapButton(int index) const { return _colormapButtons[size_t(index)]; }
    UI_MaterialCheckBoxWidget* discreteCheckBox() const { return _discreteCheckBox; }
    QPropertyAnimation* slideAnimation() const { return _slideAnimation; }

    // The value labels take the width their texts need, 30 pixels at least; the strip and the
    // panel's parts move right by what the labels grow. Run after writing the labels' texts.
    void fitValueLabels();
    // The part of the panel that the map shows at its right edge, closed or open.
    int visibleWidth() const { return (_isOpen ? 633 : 71) + m_labelExtra; }

    // The style sheet of a colour-map button showing map `index`.
    QString buttonStyleSheet(int index, bool discrete) const;

signals:
    void colormapSelected(int index);
    void discreteSelected(bool discrete);

private slots:
    void activeColormapClicked();
    void colormapClicked(int id);
    void discreteColormapClicked(int checked);

private:
    void buildUi();

    std::array<QString, colormapCount> _colormapImages;
    int _currentColormap = 6;
    bool _discrete = false;
    QPushButton* _activeButton = nullptr;
    std::array<QPushButton*, colormapCount> _colormapButtons{};
    UI_MaterialCheckBoxWidget* _discreteCheckBox = nullptr;
    QPropertyAnimation* _slideAnimation = nullptr;
    QWidget* m_spacer = nullptr;
    // Pixels the value labels need beyond their 30.
    int m_labelExtra = 0;

public:
    // Read and written by the map widget: the panels' style sheets (dark or light background), the
    // value labels' texts, and whether the panel is open when it places the panel after a resize.
    QString _lightStyleSheet;
    QString _darkStyleSheet;
    bool _isOpen = false;
    QWidget* _leftPanel = nullptr;
    QWidget* _rightPanel = nullptr;
    QLabel* _highLabel = nullptr;
    QLabel* _lowLabel = nullptr;
};

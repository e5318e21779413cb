#pragma once
// Which loaded files (samples) a map shows, and the colour each is drawn in: a row per sample
// with its name, a check box and a colour button, and buttons that store the choices and colours
// as the process-wide defaults or save and load them as a sample-defaults file.
#include <QColor>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

class QCheckBox;
class QColorDialog;
class QGridLayout;
class QLabel;
class QPushButton;
struct DefaultMarkerStates;

class UI_SampleSelectionWidget : public QWidget
{
    Q_OBJECT

public:
    UI_SampleSelectionWidget();
    ~UI_SampleSelectionWidget() override;

    // The sample-defaults text of the current flags and colours.
    QString defaultsText() const;
    // Applies a sample-defaults text to the samples it names; false when it names none.
    bool applyDefaultsText(const QString& text);

    // A sample's name: the last component of its file's path.
    static QString sampleName(int32_t fileIndex);

    DefaultMarkerStates* defaults = nullptr;
    QGridLayout* innerGrid = nullptr;
    QColorDialog* colorDialog = nullptr;
    std::vector<QLabel*> labels;
    std::vector<QCheckBox*> checkBoxes;
    std::vector<QPushButton*> colorButtons;
    std::vector<QColor> colors;
    QString buttonStyle = QStringLiteral("QPushButton { background-color : %1; }");
    int editedSample = 0;
    QPushButton* loadButton = nullptr;
    QPushButton* saveButton = nullptr;
    // Per loaded file: true while the sample is shown.
    std::vector<bool> sampleFlags;
    // Red, green, blue per loaded file, read by the map.
    std::vector<uint8_t> colorBytes;

signals:
    void selectionUpdated();
    void colorsUpdated();

public slots:
    void checkBoxClicked(int idx);
    void colorPickerClicked(int idx);
    void colorChanged(QColor color);
    void setDefaultSelectionClicked();
    void setDefaultColorsClicked();
    void loadDefaultsClicked();
    void saveDefaultsClicked();

private:
    void initUI();
    void setSampleColor(int idx, const QColor& color);
};

/*
 * Builds one row per loaded file and keeps its shown flag and colour in step between the widgets
 * and the plain vectors. These vectors share the file index, with three entries per file in
 * colorBytes. Clicks arrive in the slots, which update the vectors first and then emit
 * selectionUpdated or colorsUpdated, so listeners read the new state. Defaults are keyed by sample
 * name instead of index, both in the process-wide maps that initUI reads and in the text that
 * defaultsText writes and applyDefaultsText reads back.
 */
#include "panels/samples/UI_SampleSelectionWidget.h"

#include "data/manager/WQM_DataManager.h"
#include "data/settings/DefaultMarkerStates.h"
#include "data/settings/UI_Settings.h"
#include "data/ui/Prompter.h"
#include "data/ui/SaveFailureWarning.h"
#include "data/util/SafeFileWrite.h"
#include "panels/docks/UI_ExpanderWidget.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QScrollArea>
#include <QTextStream>
#include <QUrl>

namespace {

// A name that the plain "name flag r g b" layout cannot hold (blanks, quotes, nothing at all) is
// written quoted, with quotes doubled; plain names stay exactly as they are.
QString quotedName(const QString& name)
{
    // An empty name needs quotes too: without them fields() would see no field there, and the four
    // numbers after it would move up by one.
    bool plain = !name.isEmpty();
    for (const QChar c : name)
        plain = plain && !c.isSpace() && c != QLatin1Char('"');
    if (plain)
        return name;
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Whitespace-separated fields; a field that starts with a quote runs to the closing quote.
QStringList fields(const QString& text)
{
    QStringList result;
    int i = 0;
    const int n = text.size();
    while (i < n) {
        while (i < n && text[i].isSpace())
            ++i;
        if (i >= n)
            break;
        QString field;
        if (text[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text[i] == QLatin1Char('"')) {
                    // Two quotes in a row stand for one literal quote, the reverse of
                    // quotedName(): "a ""b""" reads as a "b". A single quote ends the field.
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
        } else {
            while (i < n && !text[i].isSpace())
                field += text[i++];
        }
        // Also reached for an empty quoted field, so "" adds an empty string and the count of
        // fields stays right. If the closing quote is missing, the field runs to the end of the
        // text.
        result << field;
    }
    return result;
}

QString startFolder()
{
    UI_Settings* settings = settingsInstance();
    settings->sync();
    const QString folder = settings->value(QStringLiteral("exportDefaultFilePath")).toString();
    return folder.isEmpty() ? QDir::homePath() : folder;
}

} // namespace

// defaults has to be set before initUI() runs, because the starting flags and colours are looked
// up through it.
UI_SampleSelectionWidget::UI_SampleSelectionWidget() : defaults(defaultMarkerStates())
{
    initUI();
}

UI_SampleSelectionWidget::~UI_SampleSelectionWidget()
{
    // The colour dialog is a window of its own, not a child.
    delete colorDialog;
}

// The result is the key for stored choices and colours, so files in different folders with the
// same last component, such as /a/x.dat and /b/x.dat, share one entry.
QString UI_SampleSelectionWidget::sampleName(int32_t fileIndex)
{
    return QUrl(WQM_DataManager::instance()->filePath(fileIndex)).fileName();
}

void UI_SampleSelectionWidget::initUI()
{
    auto* outer = new QGridLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget(scroll);
    innerGrid = new QGridLayout(inner);
    innerGrid->setAlignment(Qt::AlignTop);
    scroll->setWidget(inner);
    outer->addWidget(scroll, 0, 0);

    auto* expander = new UI_ExpanderWidget(inner, true, false);
    expander->setTitle(QStringLiteral("Active Markers"));
    auto* body = new QWidget(expander);
    auto* sampleGrid = new QGridLayout(body);
    expander->setBody(body);
    innerGrid->addWidget(expander, 0, 0);

    auto* buttons = new QGridLayout();
    auto* setSelection = new QPushButton(QStringLiteral("Set Default Selection"), inner);
    auto* setColors = new QPushButton(QStringLiteral("Set Default Colors"), inner);
    loadButton = new QPushButton(QStringLiteral("Load Settings ..."), inner);
    saveButton = new QPushButton(QStringLiteral("Save Settings ..."), inner);
    buttons->addWidget(setSelection, 0, 0);
    buttons->addWidget(setColors, 0, 1);
    buttons->addWidget(loadButton, 1, 0);
    buttons->addWidget(saveButton, 1, 1);
    innerGrid->addLayout(buttons, 1, 0);
    connect(setSelection, &QPushButton::clicked, this,
            &UI_SampleSelectionWidget::setDefaultSelectionClicked);
    connect(setColors, &QPushButton::clicked, this,
            &UI_SampleSelectionWidget::setDefaultColorsClicked);
    connect(loadButton, &QPushButton::clicked, this,
            &UI_SampleSelectionWidget::loadDefaultsClicked);
    connect(saveButton, &QPushButton::clicked, this,
            &UI_SampleSelectionWidget::saveDefaultsClicked);

    // With no buttons there is nothing to confirm: a colour change in the dialog goes straight to
    // colorChanged. One dialog serves all rows, and editedSample says which row it is editing.
    colorDialog = new QColorDialog();
    colorDialog->setOption(QColorDialog::NoButtons, true);
    colorDialog->setOption(QColorDialog::ShowAlphaChannel, false);
    connect(colorDialog, &QColorDialog::currentColorChanged, this,
            &UI_SampleSelectionWidget::colorChanged);

    WQM_DataManager* manager = WQM_DataManager::instance();
    const int fileCount = int(manager->files.size());
    // Sized before the loop, because setSampleColor writes into colors and colorBytes by index.
    sampleFlags.assign(size_t(fileCount), true);
    colorBytes.assign(size_t(fileCount) * 3, 0);
    colors.assign(size_t(fileCount), QColor());
    for (int i = 0; i < fileCount; ++i) {
        const QString name = sampleName(i);
        const std::string key = name.toStdString();
        // An empty map means that no choice has been stored, and then all samples start shown.
        // Once there is one, a sample missing from it starts hidden.
        if (!defaults->sampleChoices.empty()) {
            const auto choice = defaults->sampleChoices.find(key);
            sampleFlags[size_t(i)] = choice != defaults->sampleChoices.end() && choice->second;
        }
        QColor color;
        // A MultiSpecies dataset gets one colour for all samples, whatever colours are stored.
        if (manager->datasetType() == MultiSpecies) {
            color = QColor::fromRgbF(0, 0.5, 0.5);
        } else if (!defaults->sampleColors.empty()) {
            const auto stored = defaults->sampleColors.find(key);
            if (stored != defaults->sampleColors.end() && stored->second.size() >= 3)
                color = QColor::fromRgbF(double(stored->second[0]), double(stored->second[1]),
                                         double(stored->second[2]));
            else
                color = QColor::fromRgbF(0.5, 0.5, 0.5);
        } else {
            // Spreads the hues evenly: four files get 0, 0.25, 0.5 and 0.75. The quotient stays
            // below 1, where the hue would come round to that of the first file.
            color = QColor::fromHsvF(double(i) / double(fileCount), 0.5, 1.0);
        }

        auto* label = new QLabel(name, body);
        auto* check = new QCheckBox(body);
        check->setChecked(sampleFlags[size_t(i)]);
        auto* button = new QPushButton(body);
        button->setFixedSize(20, 20);
        labels.push_back(label);
        checkBoxes.push_back(check);
        colorButtons.push_back(button);
        // Must follow the push_back into colorButtons, since it sets the style sheet of that
        // button.
        setSampleColor(i, color);
        sampleGrid->addWidget(label, i, 0);
        sampleGrid->addWidget(check, i, 1);
        sampleGrid->addWidget(button, i, 2);
        // Connected after setChecked, so building the rows emits no selectionUpdated. The index is
        // captured by value because the loop variable is gone by the time of a click.
        connect(check, &QCheckBox::stateChanged, this, [this, i] { checkBoxClicked(i); });
        connect(button, &QPushButton::clicked, this, [this, i] { colorPickerClicked(i); });
    }
    sampleGrid->setColumnStretch(0, 1);
    sampleGrid->setColumnStretch(1, 0);
    sampleGrid->setColumnStretch(2, 0);
}

// Writes one colour to its three places: the QColor, the button background and the bytes, where
// sample 2 fills entries 6, 7 and 8. It emits nothing and leaves that to the caller, so several
// samples can change under one signal.
void UI_SampleSelectionWidget::setSampleColor(int idx, const QColor& color)
{
    colors[size_t(idx)] = color;
    colorButtons[size_t(idx)]->setStyleSheet(buttonStyle.arg(color.name()));
    colorBytes[size_t(idx) * 3] = uint8_t(color.red());
    colorBytes[size_t(idx) * 3 + 1] = uint8_t(color.green());
    colorBytes[size_t(idx) * 3 + 2] = uint8_t(color.blue());
}

void UI_SampleSelectionWidget::checkBoxClicked(int idx)
{
    if (idx < 0 || size_t(idx) >= checkBoxes.size())
        return;
    sampleFlags[size_t(idx)] = checkBoxes[size_t(idx)]->isChecked();
    emit selectionUpdated();
}

void UI_SampleSelectionWidget::colorPickerClicked(int idx)
{
    if (idx < 0 || size_t(idx) >= colors.size())
        return;
    // Set before setCurrentColor, which may emit currentColorChanged at once. With the old index
    // still in place, colorChanged would give this sample's colour to the one edited before.
    editedSample = idx;
    colorDialog->setCurrentColor(colors[size_t(idx)]);
    colorDialog->show();
}

void UI_SampleSelectionWidget::colorChanged(QColor color)
{
    // editedSample starts at 0, so with no files loaded it is the size check that stops the write.
    if (editedSample < 0 || size_t(editedSample) >= colors.size())
        return;
    setSampleColor(editedSample, color);
    emit colorsUpdated();
}

void UI_SampleSelectionWidget::setDefaultSelectionClicked()
{
    // Built afresh and then swapped in whole, so entries for samples that are not loaded now are
    // dropped.
    std::map<std::string, bool> choices;
    for (size_t i = 0; i < sampleFlags.size(); ++i)
        choices[sampleName(int32_t(i)).toStdString()] = sampleFlags[i];
    defaults->sampleChoices = choices;
    qDebug() << "Default samples set.";
}

void UI_SampleSelectionWidget::setDefaultColorsClicked()
{
    std::map<std::string, std::vector<float>> stored;
    // Stored as fractions from 0 to 1, the form in which initUI passes them to fromRgbF.
    for (size_t i = 0; i < colors.size(); ++i)
        stored[sampleName(int32_t(i)).toStdString()] = {
            float(colors[i].redF()), float(colors[i].greenF()), float(colors[i].blueF())};
    defaults->sampleColors = stored;
    qDebug() << "Default colors set.";
}

QString UI_SampleSelectionWidget::defaultsText() const
{
    QStringList entries;
    // One line per sample: name, flag, red, green, blue. A shown orange sample could read: a.dat 1
    // 255 128 0
    for (size_t i = 0; i < sampleFlags.size(); ++i)
        entries << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(quotedName(sampleName(int32_t(i))))
                       .arg(sampleFlags[i] ? 1 : 0)
                       .arg(colorBytes[i * 3])
                       .arg(colorBytes[i * 3 + 1])
                       .arg(colorBytes[i * 3 + 2]);
    return entries.join(QLatin1Char('\n'));
}

bool UI_SampleSelectionWidget::applyDefaultsText(const QString& text)
{
    const QStringList all = fields(text);
    QMap<QString, QColor> storedColors;
    QMap<QString, bool> storedChoices;
    // Five fields make one entry, and line breaks count as mere blanks. An incomplete tail is
    // dropped: with 12 fields, entries start at 0 and 5, and at 10 the test 14 < 12 fails. A name
    // that occurs twice keeps its last entry.
    for (int k = 0; k + 4 < all.size(); k += 5) {
        // Malformed numbers read as 0.
        const int flag = all[k + 1].toInt();
        const int r = all[k + 2].toInt(), g = all[k + 3].toInt(), b = all[k + 4].toInt();
        storedColors[all[k]] = QColor::fromRgbF(
            double(float(r) / 255.0f), double(float(g) / 255.0f), double(float(b) / 255.0f));
        storedChoices[all[k]] = flag != 0;
        qDebug().noquote()
            << QStringList{all[k], all[k + 1], all[k + 2], all[k + 3], all[k + 4]}.join('_');
    }
    bool any = false;
    for (size_t i = 0; i < sampleFlags.size(); ++i) {
        const QString name = sampleName(int32_t(i));
        // Samples that the text does not name keep their flag and colour.
        if (!storedChoices.contains(name))
            continue;
        any = true;
        sampleFlags[i] = storedChoices[name];
        {
            // Unblocked, setChecked would run checkBoxClicked and emit selectionUpdated for each
            // changed sample while later ones still hold their old state. The caller emits once at
            // the end instead.
            const QSignalBlocker blocker(checkBoxes[i]);
            checkBoxes[i]->setChecked(sampleFlags[i]);
        }
        setSampleColor(int(i), storedColors[name]);
    }
    return any;
}

void UI_SampleSelectionWidget::saveDefaultsClicked()
{
    QString path = Prompter::current()->getSaveFileName(this, QString(), startFolder(),
                                                        tr("Text files (*.txt)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".txt");
    UI_Settings* settings = settingsInstance();
    // The folder is stored before the write, so it is remembered even if saving fails.
    settings->setValue(QStringLiteral("exportDefaultFilePath"), QFileInfo(path).absolutePath());
    settings->sync();
    // In the locale's encoding, as a text stream writes by default.
    const FileWriteResult written = writeBytesSafely(path, defaultsText().toLocal8Bit());
    if (!written.ok()) {
        warnSaveFailed(this, written);
        return;
    }
    qDebug() << "File saved.";
}

void UI_SampleSelectionWidget::loadDefaultsClicked()
{
    const QString path = Prompter::current()->getOpenFileName(this, QString(), startFolder(),
                                                              tr("Text Files (*.txt)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    // A file that cannot be opened leaves flags and colours as they were, and no signal goes out.
    if (!file.open(QIODevice::ReadOnly))
        return;
    QTextStream stream(&file);
    applyDefaultsText(stream.readAll());
    // Sent only after the whole text has been applied, so listeners see all samples in their new
    // state.
    emit selectionUpdated();
    emit colorsUpdated();
    qDebug() << "File opened.";
}

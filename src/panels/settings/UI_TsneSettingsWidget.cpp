/*
 * Builds the settings page and writes each edit straight into the t-SNE analysis, which holds the
 * values a computation runs with. initUI creates the widgets and ends in refreshInputData, which
 * picks an input when the analysis has none; inputDataChanged then passes that choice to the
 * analysis, the down-sampling dock, the marker list and the point count. The compute slots check
 * the markers, prepare the joint probabilities and the gradient descent, and then embed. The flag
 * matrixLoaded links the settings files to these slots: loadSettings sets it so that the next run
 * keeps the loaded matrix, and resetDistribution clears it.
 */
#include "panels/settings/UI_TsneSettingsWidget.h"

#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/formats/csv/WQM_CsvTable.h"
#include "data/manager/WQM_DataManager.h"
#include "data/manager/WQM_UiInterface.h"
#include "data/settings/UI_Settings.h"
#include "data/ui/Prompter.h"
#include "data/ui/SaveFailureWarning.h"
#include "data/util/SafeFileWrite.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "engine/tsne/SparseMatrix.h"
#include "panels/docks/UI_ExpanderWidget.h"
#include "panels/downsampling/UI_SelectiveDownsamplingWidget.h"
#include "panels/markers/UI_MarkerSelectionListWidget.h"
#include "panels/settings/TarnicLibAlgorithmSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

namespace {

// Syncs before reading, so that a folder stored by another settings object or process is seen.
// With no stored folder the home directory is used.
QString dataFolder()
{
    UI_Settings* settings = settingsInstance();
    settings->sync();
    const QString folder = settings->value(QStringLiteral("dataDefaultFilePath")).toString();
    return folder.isEmpty() ? QDir::home().absolutePath() : folder;
}

// Keeps only the directory of the chosen file: "/data/run/a.vts" stores "/data/run", where the
// next file dialog starts. The sync writes it out at once.
void storeDataFolder(const QString& path)
{
    UI_Settings* settings = settingsInstance();
    settings->setValue(QStringLiteral("dataDefaultFilePath"), QFileInfo(path).absolutePath());
    settings->sync();
}

const char* const kSettingsFilter = "Veltrano t-SNE Settings Files (*.vts)";

QSpinBox* parameterBox(QWidget* parent, int maximum, int value)
{
    auto* box = new QSpinBox(parent);
    // The range has to come before the value: a new QSpinBox ends at 99, so 1000 iterations set
    // first would be cut to 99.
    box->setRange(0, maximum);
    box->setSingleStep(1);
    box->setValue(value);
    return box;
}

} // namespace

UI_TsneSettingsWidget::UI_TsneSettingsWidget(QWidget* parent, WQM_Analysis* analysis,
                                             WQM_UiInterface* ui)
    : UI_SettingsWidget(analysis, parent)
{
    // A virtual call in a constructor runs this class's own initUI. Without an analysis no widgets
    // are built and the widget pointers stay null.
    if (analysis)
        initUI();
    // The hub implements the callback interface as a QObject of the application layer, whose
    // type this layer cannot name: the one connection by signature, which the window's analysis
    // tests exercise.
    if (QObject* hub = dynamic_cast<QObject*>(ui))
        connect(hub, SIGNAL(exclusionListUpdatedSignal()), this, SLOT(exclusionListUpdated()));
}

// The kNN panel was given the parameter grid and its parent widget, so it is released here, before
// the QWidget base destructor deletes the child widgets. The dock is created without a parent and
// therefore needs its own delete, which does nothing if initUI never ran.
UI_TsneSettingsWidget::~UI_TsneSettingsWidget()
{
    knnPanel.reset();
    delete downsamplingDock;
}

// Null when there is no analysis or it is of another type; the parameter slots test for this and
// then do nothing.
WQM_TsneAnalysis* UI_TsneSettingsWidget::tsne() const
{
    return dynamic_cast<WQM_TsneAnalysis*>(m_analysis);
}

// The unchecked cast relies on initUI, which stores a UI_MarkerSelectionListWidget in
// m_markerWidget. Call this only after that has happened.
UI_MarkerSelectionListWidget* UI_TsneSettingsWidget::markerChooser() const
{
    return static_cast<UI_MarkerSelectionListWidget*>(m_markerWidget);
}

// Needs a t-SNE analysis, because the controls take their starting values from it. The page's rows
// sit in a scroll area, and the counter row gives each new section or control the next free grid
// row.
void UI_TsneSettingsWidget::initUI()
{
    WQM_TsneAnalysis* analysis = tsne();
    WQM_DataManager* manager = WQM_DataManager::instance();
    auto* pageGrid = new QGridLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    m_contentLayout = new QGridLayout(content);
    scroll->setWidget(content);
    pageGrid->addWidget(scroll, 0, 0);
    int row = 0;

    // Without presets no list is made and presetList stays null.
    if (!manager->presets.empty()) {
        presetList = new QComboBox(content);
        presetList->addItem(QStringLiteral("Presets"));
        for (const WQM_Preset& preset : manager->presets)
            presetList->addItem(preset.name);
        // textActivated fires on a user's choice only, even if the same entry is chosen again. The
        // first entry, "Presets", serves to leave a preset.
        connect(presetList, &QComboBox::textActivated, this, &UI_TsneSettingsWidget::selectPreset);
        m_contentLayout->addWidget(presetList, row++, 0);
    }

    // Adds one titled expander at the next row and returns its empty body, to which the caller
    // gives a layout. The row counter is captured by reference, so each call moves it on.
    auto section = [this, content, &row](const char* title, bool collapsed) {
        auto* expander = new UI_ExpanderWidget(content, true, false);
        expander->setTitle(QLatin1String(title));
        auto* body = new QWidget(expander);
        expander->setBody(body);
        if (collapsed)
            expander->hideBody(true);
        m_contentLayout->addWidget(expander, row++, 0);
        return body;
    };

    QWidget* input = section("Input Data", false);
    auto* inputGrid = new QGridLayout(input);
    inputGrid->setAlignment(Qt::AlignTop);
    inputList = new QComboBox(input);
    pointCountLabel = new QLabel(input);
    auto* downsampleButton = new QPushButton(QStringLiteral("Downsampling ..."), input);
    inputGrid->addWidget(inputList, 0, 0);
    inputGrid->addWidget(pointCountLabel, 1, 0);
    inputGrid->addWidget(downsampleButton, 2, 0);
    // activated is not emitted when code changes the index. Code that selects an entry must
    // therefore call inputDataChanged itself, as refreshInputData and selectPreset do.
    connect(inputList, QOverload<int>::of(&QComboBox::activated), this,
            &UI_TsneSettingsWidget::inputDataChanged);
    connect(downsampleButton, &QPushButton::clicked, this,
            &UI_TsneSettingsWidget::downsampleButtonClicked);
    // Created without a parent, since it becomes a dock of the main window only when its button is
    // clicked.
    downsamplingDock = new UI_SelectiveDownsamplingWidget();
    downsamplingDock->analysis = analysis;
    downsamplingDock->updateTable();
    // Signal to signal: a finished down-sampling is passed on as this page's own dataDownsampled.
    connect(downsamplingDock, &UI_SelectiveDownsamplingWidget::dataDownsampled, this,
            &UI_TsneSettingsWidget::dataDownsampled);

    QWidget* markers = section("Active Markers", false);
    auto* markerGrid = new QGridLayout(markers);
    auto* chooser = new UI_MarkerSelectionListWidget(this, 2);
    markerGrid->addWidget(chooser, 0, 0);
    // Must be stored before refreshInputData runs at the end, because inputDataChanged reaches the
    // list through markerChooser().
    m_markerWidget = chooser;
    {
        QSet<QByteArray> names;
        for (const QString& name : manager->exclusionList)
            names.insert(name.toUtf8());
        chooser->setExclusionList(names);
    }
    chooser->analysis = analysis;
    chooser->showSample = false;
    chooser->rebuild(false);

    QWidget* advanced = section("Advanced Parameters", true);
    auto* advancedGrid = new QGridLayout(advanced);
    auto* normalize = new QCheckBox(advanced);
    // The analysis stores the opposite of what the box shows: a ticked box means skipNormalization
    // is false.
    normalize->setChecked(!analysis->skipNormalization);
    advancedGrid->addWidget(new QLabel(QStringLiteral("Normalize"), advanced), 0, 0);
    advancedGrid->addWidget(normalize, 0, 1);
    auto* load = new QPushButton(QStringLiteral("Load Settings"), advanced);
    auto* save = new QPushButton(QStringLiteral("Save Settings"), advanced);
    auto* reset = new QPushButton(QStringLiteral("Reset Distribution"), advanced);
    advancedGrid->addWidget(load, 1, 0);
    advancedGrid->addWidget(save, 1, 1);
    advancedGrid->addWidget(reset, 2, 0, 1, 2);
    connect(normalize, &QCheckBox::stateChanged, this, &UI_TsneSettingsWidget::normalizeChanged);
    connect(load, &QPushButton::pressed, this, &UI_TsneSettingsWidget::loadSettings);
    connect(save, &QPushButton::pressed, this, &UI_TsneSettingsWidget::saveSettings);
    connect(reset, &QPushButton::pressed, this, &UI_TsneSettingsWidget::resetDistribution);

    QWidget* parameters = section("Parameters", false);
    auto* parameterGrid = new QGridLayout(parameters);
    // Each row pairs a label, an upper limit and a starting value with the slot that stores the
    // edited value, so a further parameter needs one more row and a larger count here and in the
    // loop.
    const struct
    {
        const char* label;
        int maximum;
        int value;
        void (UI_TsneSettingsWidget::*slot)(int);
    } rows[4] = {
        {"Perplexity", 100, analysis->perplexity, &UI_TsneSettingsWidget::perplexityChanged},
        {"Number of Iterations", 5000, analysis->iterations,
         &UI_TsneSettingsWidget::iterationsChanged},
        {"Exponential Decay", 500, analysis->exponentialDecay,
         &UI_TsneSettingsWidget::expDecayChanged},
        {"Exaggeration Iterations", 500, analysis->exaggerationIterations,
         &UI_TsneSettingsWidget::exaggerationItChanged}};
    for (int r = 0; r < 4; ++r) {
        parameterGrid->addWidget(new QLabel(QLatin1String(rows[r].label), parameters), r, 0);
        QSpinBox* box = parameterBox(parameters, rows[r].maximum, rows[r].value);
        // The label doubles as the object name, so a box can be found with findChild, for example
        // by "Perplexity".
        box->setObjectName(QLatin1String(rows[r].label));
        parameterGrid->addWidget(box, r, 1);
        // Connected after the starting value is set, so building the page does not call the slots.
        connect(box, QOverload<int>::of(&QSpinBox::valueChanged), this, rows[r].slot);
    }
    knnPanel =
        QSharedPointer<TarnicLibAlgorithmSettings>::create(analysis, parameterGrid, parameters);
    parameterGrid->setColumnStretch(0, 0);
    parameterGrid->setColumnStretch(1, 1);

    auto* computeGrid = new QGridLayout();
    computeButton = new QPushButton(QStringLiteral(" Compute tSNE "), content);
    computeGrid->addWidget(computeButton, 0, 0);
    connect(computeButton, &QPushButton::pressed, this, &UI_TsneSettingsWidget::computeTSNE);
    m_contentLayout->addLayout(computeGrid, row++, 0);
    for (int r = 0; r < row; ++r)
        m_contentLayout->setRowStretch(r, 0);

    // Comes last because it may call inputDataChanged, which uses the dock, the marker list and
    // the point label.
    refreshInputData();
}

// Refills the list from the data manager and keeps the current entry by name, as its index may
// have moved. If B was chosen from A, B, C and the list is now A, C, the search gives -1 and A is
// shown. With nothing remembered, the last entry is shown.
void UI_TsneSettingsWidget::refreshInputData()
{
    if (!inputList)
        return;
    const QString remembered = inputList->currentText();
    inputList->clear();
    for (WQM_DerivedDataPoints* points : WQM_DataManager::instance()->listDerivedDataPoints())
        inputList->addItem(QString::fromStdString(points->name()));
    if (!remembered.isEmpty()) {
        const int index = inputList->findText(remembered);
        inputList->setCurrentIndex(index >= 0 ? index : 0);
    } else {
        // For an empty list this is -1, which QComboBox takes as no selection.
        inputList->setCurrentIndex(inputList->count() - 1);
    }
    // An analysis without input gets the last data set, and the explicit call applies it because
    // setting the index emits no activated signal. A list disabled by a preset is left alone.
    if (m_analysis && !m_analysis->inputSelection && inputList->isEnabled() &&
        inputList->count() > 0) {
        inputList->setCurrentIndex(inputList->count() - 1);
        inputDataChanged(inputList->currentIndex());
    }
}

// The index argument is ignored and the data set is looked up by the text shown, so the list must
// already stand on the wanted entry. The loop runs to the end, so of several sets with that name
// the last one is taken.
void UI_TsneSettingsWidget::inputDataChanged(int)
{
    const QString name = inputList->currentText();
    if (name.isEmpty() || !m_analysis)
        return;
    WQM_DerivedDataPoints* chosen = nullptr;
    for (WQM_DerivedDataPoints* points : WQM_DataManager::instance()->listDerivedDataPoints())
        if (QString::fromStdString(points->name()) == name)
            chosen = points;
    if (!chosen)
        return;
    m_analysis->setInputSelection(chosen);
    downsamplingDock->source = chosen;
    downsamplingDock->updateTable();
    markerChooser()->rebuild(false);
    pointCountLabel->setText(QString::number(chosen->points.size()) + QStringLiteral(" points"));
}

void UI_TsneSettingsWidget::selectPreset(QString name)
{
    WQM_Preset* preset = WQM_DataManager::instance()->findPreset(name);
    // A name that finds no preset, such as the heading "Presets", makes the three controls
    // editable again.
    if (!preset) {
        inputList->setEnabled(true);
        downsamplingDock->setEnabled(true);
        markerChooser()->setEnabled(true);
        return;
    }
    // A preset with cells also fixes the input. The index is set first, since inputDataChanged
    // reads the current text, and the list and dock are then locked against other choices.
    if (!preset->cells.empty()) {
        const int index = inputList->findText(name);
        if (index >= 0) {
            inputList->setCurrentIndex(index);
            inputDataChanged(index);
        }
        inputList->setEnabled(false);
        downsamplingDock->setEnabled(false);
    }
    // A preset with dimensions fixes the markers in the same way: they are selected, then the
    // chooser is locked.
    if (!preset->dimensions.empty()) {
        markerChooser()->setSelection(preset->dimensions);
        markerChooser()->setEnabled(false);
    }
}

void UI_TsneSettingsWidget::downsampleButtonClicked()
{
    // A dock needs a QMainWindow, so nothing happens while another kind of window, or none, is
    // active.
    auto* window = qobject_cast<QMainWindow*>(QApplication::activeWindow());
    if (!window)
        return;
    // The dock has to belong to the window before it can float over it.
    window->addDockWidget(Qt::RightDockWidgetArea, downsamplingDock);
    downsamplingDock->setFloating(true);
    downsamplingDock->setVisibilityRequested(true);
    downsamplingDock->show();
}

// The names are converted to UTF-8 byte arrays, the form that the marker list takes, just as
// initUI does for the first fill.
void UI_TsneSettingsWidget::exclusionListUpdated()
{
    QSet<QByteArray> names;
    for (const QString& name : WQM_DataManager::instance()->exclusionList)
        names.insert(name.toUtf8());
    markerChooser()->setExclusionList(names);
}

void UI_TsneSettingsWidget::normalizeChanged(int value)
{
    // An unchecked box reports 0, which turns skipping on; other states turn it off.
    if (WQM_TsneAnalysis* analysis = tsne())
        analysis->skipNormalization = value == 0;
}

void UI_TsneSettingsWidget::iterationsChanged(int value)
{
    if (WQM_TsneAnalysis* analysis = tsne())
        analysis->iterations = value;
}

void UI_TsneSettingsWidget::exaggerationItChanged(int value)
{
    if (WQM_TsneAnalysis* analysis = tsne())
        analysis->exaggerationIterations = value;
}

void UI_TsneSettingsWidget::expDecayChanged(int value)
{
    if (WQM_TsneAnalysis* analysis = tsne())
        analysis->exponentialDecay = value;
}

void UI_TsneSettingsWidget::perplexityChanged(int value)
{
    if (WQM_TsneAnalysis* analysis = tsne())
        analysis->perplexity = value;
}

// Translates the library's name to the number the analysis stores. An unknown name leaves the
// present choice unchanged.
void UI_TsneSettingsWidget::aKnnAlgorithmChanged(QString name)
{
    WQM_TsneAnalysis* analysis = tsne();
    if (!analysis)
        return;
    if (name == QLatin1String("FLANN"))
        analysis->knnLibrary = -1;
    else if (name == QLatin1String("HNSW"))
        analysis->knnLibrary = 0;
    else if (name == QLatin1String("ANNOY"))
        analysis->knnLibrary = 1;
}

void UI_TsneSettingsWidget::aKnnAlgorithmChangedP1(int value)
{
    if (WQM_TsneAnalysis* analysis = tsne())
        analysis->knnParameter1 = double(value);
}

void UI_TsneSettingsWidget::aKnnAlgorithmChangedP2(int value)
{
    if (WQM_TsneAnalysis* analysis = tsne())
        analysis->knnParameter2 = double(value);
}

// Both compute slots call this first, so a run without markers ends in a warning before the stored
// probabilities are touched.
bool UI_TsneSettingsWidget::checkActiveMarkers()
{
    if (m_analysis && !m_analysis->activeMarkers.empty())
        return true;
    Prompter::current()->warning(this, QStringLiteral("No markers selected"),
                                 QStringLiteral("No markers selected.\nSelect at least one marker "
                                                "to compute the tSNE."),
                                 QMessageBox::Ok);
    return false;
}

void UI_TsneSettingsWidget::computeTSNE()
{
    WQM_TsneAnalysis* analysis = tsne();
    if (!analysis || !checkActiveMarkers())
        return;
    // Probabilities left from an earlier run are dropped so that they are not carried into this
    // one. A matrix from a settings file is kept, run after run, until resetDistribution clears
    // the flag.
    if (!matrixLoaded)
        analysis->jointProbabilities.clear();
    // The steps depend on each other in this order, and a false result from either of the first
    // two skips the embedding.
    if (analysis->computeJointProbabilities() && analysis->initializeGradientDescent())
        analysis->embed();
}

void UI_TsneSettingsWidget::computeTSNEWithInitialEmbedding()
{
    WQM_TsneAnalysis* analysis = tsne();
    if (!analysis || !checkActiveMarkers())
        return;
    if (!matrixLoaded)
        analysis->jointProbabilities.clear();
    InitialEmbeddingVector initial;
    // A cancelled dialog or an unreadable table leaves the vector empty, and the run then goes on
    // without given start positions.
    loadInitialEmbedding(initial);
    if (!analysis->computeJointProbabilities() || !analysis->initializeGradientDescent())
        return;
    // Set between the initialization of the gradient descent and the embedding, which is to start
    // from these positions.
    if (!initial.empty())
        analysis->setInitialEmbedding(initial);
    analysis->embed();
}

// Only clears the flag; it does not wait for a computation to end.
void UI_TsneSettingsWidget::stopTSNE()
{
    if (WQM_TsneAnalysis* analysis = tsne())
        analysis->running = false;
}

// Clearing the flag along with the matrix makes the next compute start from an empty matrix.
void UI_TsneSettingsWidget::resetDistribution()
{
    if (WQM_TsneAnalysis* analysis = tsne())
        analysis->jointProbabilities.clear();
    matrixLoaded = false;
}

void UI_TsneSettingsWidget::downsamplingComplete()
{
    emit dataDownsampled();
}

QByteArray UI_TsneSettingsWidget::settingsFileBytes(const std::vector<int32_t>& markers,
                                                    const SparseMatrix& matrix)
{
    QByteArray bytes;
    // Writes the low byte first whatever the machine's own byte order: 258 becomes 02 01 00 00.
    // parseSettingsFile reads it back the same way.
    auto put32 = [&bytes](uint32_t v) {
        const char b[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff),
                           char((v >> 24) & 0xff)};
        bytes.append(b, 4);
    };
    put32(uint32_t(markers.size()));
    for (int32_t m : markers)
        put32(uint32_t(m));
    // The matrix follows the markers without a length of its own, so the reader treats all
    // remaining bytes as matrix data.
    std::ostringstream stream;
    matrix.writeBinary(stream);
    const std::string rest = stream.str();
    bytes.append(rest.data(), int(rest.size()));
    return bytes;
}

bool UI_TsneSettingsWidget::parseSettingsFile(const QByteArray& bytes,
                                              std::vector<int32_t>& markers, SparseMatrix& matrix)
{
    // Does no bounds check; the caller makes sure that four bytes exist at the position. Going
    // through uint8_t keeps bytes above 127 from being sign-extended.
    auto get32 = [&bytes](qsizetype at) {
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData() + at);
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    };
    if (bytes.size() < 4)
        return false;
    const uint64_t count = get32(0);
    // The marker list must fit in the bytes that follow before anything is allocated.
    if (count > uint64_t(bytes.size() - 4) / 4)
        return false;
    std::vector<int32_t> list(count);
    for (uint64_t i = 0; i < count; ++i)
        list[i] = int32_t(get32(qsizetype(4 + 4 * i)));
    const qsizetype offset = qsizetype(4 + 4 * count);
    std::istringstream stream(
        std::string(bytes.constData() + offset, size_t(bytes.size() - offset)));
    SparseMatrix read;
    if (!read.readBinary(stream))
        return false;
    // Both results are handed over only after the whole file has been read, so a failure leaves
    // the caller's objects unchanged.
    markers = std::move(list);
    matrix = std::move(read);
    return true;
}

void UI_TsneSettingsWidget::saveSettings()
{
    WQM_TsneAnalysis* analysis = tsne();
    if (!analysis)
        return;
    QString path =
        Prompter::current()->getSaveFileName(this, QString(), dataFolder(), tr(kSettingsFilter),
                                             nullptr, QFileDialog::DontUseNativeDialog);
    if (path.isEmpty())
        return;
    // "run1" becomes "run1.vts", while "run.1" already has a suffix and stays as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".vts");
    storeDataFolder(path);
    const QByteArray bytes =
        settingsFileBytes(markerChooser()->getSelection(), analysis->jointProbabilities);
    const FileWriteResult written = writeBytesSafely(path, bytes);
    if (!written.ok())
        warnSaveFailed(this, QStringLiteral("Cannot Save File"),
                       QStringLiteral("Could not write ") + written.path, written);
}

// The page and the analysis change only after the file has been opened, parsed and matched to the
// current input. A failure before that leaves the markers and probabilities as they were.
void UI_TsneSettingsWidget::loadSettings()
{
    WQM_TsneAnalysis* analysis = tsne();
    if (!analysis)
        return;
    const QString path =
        Prompter::current()->getOpenFileName(this, QString(), dataFolder(), tr(kSettingsFilter),
                                             nullptr, QFileDialog::DontUseNativeDialog);
    if (path.isEmpty())
        return;
    storeDataFolder(path);
    QFile file(path);
    std::vector<int32_t> markers;
    SparseMatrix matrix;
    if (!file.open(QIODevice::ReadOnly)) {
        Prompter::current()->warning(this, QStringLiteral("Cannot open file"),
                                     QStringLiteral("Could not open ") + path);
        return;
    }
    if (!parseSettingsFile(file.readAll(), markers, matrix)) {
        Prompter::current()->warning(this, QStringLiteral("Cannot open file"),
                                     path +
                                         QStringLiteral(" is not a complete t-SNE settings file."));
        return;
    }
    // The file does not record its points: a matrix for another number of points cannot be used.
    const uint64_t points = analysis->inputSelection ? analysis->inputSelection->points.size() : 0;
    // With no input selected the number of points is 0. A file made for 5000 points is refused on
    // a map of 4000.
    if (matrix.size() != points) {
        Prompter::current()->warning(
            this, QStringLiteral("Joint Probabilities Not Usable"),
            QStringLiteral("The settings file holds probabilities of %1 points; the map has %2.")
                .arg(matrix.size())
                .arg(points));
        return;
    }
    markerChooser()->setSelection(markers);
    analysis->jointProbabilities = std::move(matrix);
    // Tells the compute slots to keep this matrix instead of clearing it.
    matrixLoaded = true;
}

// Matches the table's row names to item names in the loaded files and appends one entry per match,
// so a name found in two files gives two entries. Cancelling the dialog leaves the vector
// untouched; choosing a file empties it first.
void UI_TsneSettingsWidget::loadInitialEmbedding(InitialEmbeddingVector& initialEmbedding)
{
    const QString path =
        Prompter::current()->getOpenFileName(this, QString(), dataFolder(), tr("CSV Files (*.csv)"),
                                             nullptr, QFileDialog::DontUseNativeDialog);
    if (path.isEmpty())
        return;
    initialEmbedding.clear();
    try {
        WQM_CsvTable table;
        table.path = path;
        table.separator = ',';
        table.headerRow = true;
        table.rowNameColumn = true;
        const std::unique_ptr<float[]> values = table.readFloats();
        if (!values)
            return;
        WQM_DataManager* manager = WQM_DataManager::instance();
        for (size_t f = 0; f < manager->files.size(); ++f) {
            const WQM_FileHeader* header = manager->files[f].header();
            if (!header)
                continue;
            QHash<QString, int> rows;
            // Runs backwards because insert replaces an existing key, so the first of equal names
            // wins: for a, b, a the name a ends at row 0.
            const QStringList& items = header->itemNames();
            for (int r = items.size() - 1; r >= 0; --r)
                rows.insert(items[r], r);
            for (uint64_t j = 0; j < table.rowCount && j < table.rowNames.size(); ++j) {
                const QString name = QString::fromStdString(table.rowNames[j]);
                const auto found = rows.constFind(name);
                if (found == rows.constEnd()) {
                    std::printf("%s not found!\n", table.rowNames[j].c_str());
                    continue;
                }
                InitialEmbeddingEntry entry;
                entry.file = int16_t(f);
                entry.row = *found;
                // The values lie row after row: with 2 columns, row 3 takes values 6 and 7.
                entry.coordinates.assign(values.get() + j * table.columnCount,
                                         values.get() + (j + 1) * table.columnCount);
                initialEmbedding.push_back(std::move(entry));
            }
        }
    } catch (const std::exception&) {
        // What was read so far stays.
    }
}

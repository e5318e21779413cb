#pragma once
// The settings page of one t-SNE map: its input data (a point data set or a preset), its active
// markers, its t-SNE and kNN parameters, settings files holding the markers with the computed
// joint probabilities, the selective down-sampling dock and the compute command.
#include "engine/analyses/InitialEmbedding.h"
#include "panels/docks/UI_SettingsWidget.h"

#include <QByteArray>
#include <QSharedPointer>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;
class TarnicLibAlgorithmSettings;
class UI_MarkerSelectionListWidget;
class UI_SelectiveDownsamplingWidget;
class WQM_TsneAnalysis;
class WQM_UiInterface;
struct SparseMatrix;

class UI_TsneSettingsWidget : public UI_SettingsWidget
{
    Q_OBJECT

public:
    UI_TsneSettingsWidget(QWidget* parent, WQM_Analysis* analysis, WQM_UiInterface* ui);
    ~UI_TsneSettingsWidget() override;

    void initUI() override;
    void refreshInputData() override;

    // A settings file: the marker count and indices, then the probability matrix. Every count is
    // checked against the bytes left before anything is read; false for a damaged file.
    static QByteArray settingsFileBytes(const std::vector<int32_t>& markers,
                                        const SparseMatrix& matrix);
    static bool parseSettingsFile(const QByteArray& bytes, std::vector<int32_t>& markers,
                                  SparseMatrix& matrix);

    WQM_TsneAnalysis* tsne() const;
    UI_MarkerSelectionListWidget* markerChooser() const;

    QComboBox* inputList = nullptr;
    QComboBox* presetList = nullptr;
    QLabel* pointCountLabel = nullptr;
    QPushButton* computeButton = nullptr;
    UI_SelectiveDownsamplingWidget* downsamplingDock = nullptr;
    QSharedPointer<TarnicLibAlgorithmSettings> knnPanel;
    bool matrixLoaded = false;

signals:
    void computationFinished();
    void dataDownsampled();

public slots:
    void exclusionListUpdated();
    void normalizeChanged(int value);
    void iterationsChanged(int value);
    void exaggerationItChanged(int value);
    void expDecayChanged(int value);
    void perplexityChanged(int value);
    void aKnnAlgorithmChanged(QString name);
    void aKnnAlgorithmChangedP1(int value);
    void aKnnAlgorithmChangedP2(int value);
    void inputDataChanged(int value);
    void downsampleButtonClicked();
    void selectPreset(QString name);
    void computeTSNE();
    void stopTSNE();
    void loadSettings();
    void saveSettings();
    void resetDistribution();
    void loadInitialEmbedding(InitialEmbeddingVector& initialEmbedding);
    void computeTSNEWithInitialEmbedding();
    void downsamplingComplete();

private:
    bool checkActiveMarkers();
};

/*
 * Computes a t-SNE map of a point selection in three stages called in order:
 * computeJointProbabilities copies the selected points and marker values and obtains the neighbour
 * matrix, initializeGradientDescent binds matrix and embedding to a backend, and embed iterates.
 * setInitialEmbedding can replace the coordinates once the points are prepared. Two flags link the
 * stages: m_probabilitiesFailed bars the descent and m_descentReady permits iteration, so a
 * refused stage stops the later ones. Index i means the same point in points, the KNN buffer, the
 * matrix rows and the embedding.
 */
#include "engine/analyses/WQM_TsneAnalysis.h"

#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/manager/UserQuestions.h"
#include "data/manager/WQM_DataManager.h"
#include "data/manager/WQM_UiInterface.h"
#include "data/settings/UI_Settings.h"
#include "engine/knn/JointProbabilityGenerator.h"
#include "engine/knn/KnnSearchException.h"
#include "engine/tsne/TsneEmbedding.h"
#include "engine/tsne/TsneParameters.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <unordered_map>

namespace {

void print(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

// A number from the INI file, truncated toward zero. Values that are no number leave the field.
void readTruncated(const QSettings& ini, const QString& key, int32_t& field)
{
    if (!ini.contains(key))
        return;
    bool ok = false;
    const double value = ini.value(key).toDouble(&ok);
    // NaN is the one value unequal to itself; clamp would let it through and the cast to int32_t
    // would be undefined.
    if (!ok || value != value)
        return;
    // 12.9 becomes 12, -3.7 becomes -3 and 1e12 becomes 2147483647.
    const double limited = std::clamp(value, double(std::numeric_limits<int32_t>::min()),
                                      double(std::numeric_limits<int32_t>::max()));
    field = int32_t(limited);
}

// No truncation here: text such as 2.5 or -1 does not convert to an unsigned number and leaves the
// field as it was.
void readUnsigned(const QSettings& ini, const QString& key, uint32_t& field)
{
    if (!ini.contains(key))
        return;
    bool ok = false;
    const uint value = ini.value(key).toUInt(&ok);
    if (ok)
        field = value;
}

void readNumber(const QSettings& ini, const QString& key, double& field)
{
    if (!ini.contains(key))
        return;
    bool ok = false;
    const double value = ini.value(key).toDouble(&ok);
    if (ok)
        field = value;
}

// Packs an item into one map key: file 2, row 5 gives 2 * 2^48 + 5. A file number outside 16 bits
// wraps, -1 to 65535 for one, which is why setInitialEmbedding compares file and row again after
// the lookup.
uint64_t pointKey(int64_t file, int64_t row)
{
    // Files fit 16 bits; rows of a loaded file fit well within the remaining 48.
    return (uint64_t(uint16_t(file)) << 48) ^ uint64_t(row);
}

} // namespace

WQM_TsneAnalysis::WQM_TsneAnalysis(WQM_TsneAnalysis* parentAnalysis, int32_t requestedBackend)
    : backendType(requestedBackend), parent(parentAnalysis)
{
    type = Tsne;
    if (requestedBackend == TsneBackend::Cpu)
        iterations = 800;
    // A child drops the requested backend in favour of its parent's and sits one level deeper, so
    // a parent at level 1 gives 2; a negative parent level leaves the child's own default.
    if (parent) {
        backendType = parent->backendType;
        applyExclusionList = parent->applyExclusionList;
        if (parent->level >= 0)
            level = parent->level + 1;
    }
    // Read last so that the INI file overrides the defaults set above. In a child, initialize
    // later replaces perplexity, iterations and exponentialDecay with the parent's values.
    readIniSettings();
}

WQM_TsneAnalysis::~WQM_TsneAnalysis()
{
    delete embedding;
}

void WQM_TsneAnalysis::readIniSettings()
{
    QSettings* ini = iniSettings(false);
    if (!ini)
        return;
    ini->beginGroup(QStringLiteral("tsne"));
    readTruncated(*ini, QStringLiteral("iterations"), iterations);
    readTruncated(*ini, QStringLiteral("exaggerationItererations"), exaggerationIterations);
    readTruncated(*ini, QStringLiteral("exponentialDecay"), exponentialDecay);
    readTruncated(*ini, QStringLiteral("perplexity"), perplexity);
    readUnsigned(*ini, QStringLiteral("kernel_radius"), kernelRadius);
    readUnsigned(*ini, QStringLiteral("kernel_width"), kernelWidth);
    readUnsigned(*ini, QStringLiteral("kernel_height"), kernelHeight);
    if (ini->contains(QStringLiteral("aknn_algorithm"))) {
        bool ok = false;
        const int code = ini->value(QStringLiteral("aknn_algorithm")).toInt(&ok);
        if (ok && (code == KnnLibraryFlann || code == KnnLibraryHnsw || code == KnnLibraryAnnoy))
            knnLibrary = code;
    }
    readNumber(*ini, QStringLiteral("aknn_algorithmP1"), knnParameter1);
    readNumber(*ini, QStringLiteral("aknn_algorithmP2"), knnParameter2);
    ini->endGroup();
}

void WQM_TsneAnalysis::initialize(WQM_UiInterface* ui, const std::string& name)
{
    WQM_Analysis::initialize(ui, name);
    // Reset in place: a descent initialised earlier still points at this object.
    if (embedding)
        *embedding = TsneEmbedding();
    else
        embedding = new TsneEmbedding();
    // The embedding was just emptied, so embed must not iterate until initializeGradientDescent
    // has run again.
    m_descentReady = false;
    backend.cpuGradientDescent().logger = nullptr;
    backend.gpuGradientDescent().logger = nullptr;

    // Has to follow the base initialisation, which empties activeMarkers once data is loaded.
    if (parent) {
        exploration = parent->exploration;
        activeMarkers = parent->activeMarkers;
        perplexity = parent->perplexity;
        iterations = parent->iterations;
        exponentialDecay = parent->exponentialDecay;
    } else {
        exploration = demoExploration();
    }
}

// Takes a snapshot of the selection and sizes what depends on its length. Too few points lower the
// perplexity field itself: at perplexity 30, 100 points give 25, and the lower value stays in the
// field afterwards.
void WQM_TsneAnalysis::prepareData()
{
    if (!inputSelection) {
        print("no data selection, canceling t-SNE\n");
        return;
    }
    if (inputSelection->points.empty())
        return;
    points = inputSelection->points;
    pointCount = points.size();
    if (!embedding)
        embedding = new TsneEmbedding();
    embedding->resize(uint32_t(dimensions), uint32_t(pointCount), 0.f);
    // The neighbour search needs about four times the perplexity in points.
    if (pointCount < 4 * uint64_t(std::max(perplexity, 0)))
        perplexity = int32_t(pointCount / 4);

    pointFiles.resize(size_t(pointCount));
    for (size_t i = 0; i < points.size(); ++i)
        pointFiles[i] = points[i].file;
    WQM_DataManager* manager = WQM_DataManager::instance();
    virtualContainer.owner = manager;
    virtualContainer.points = points;
    virtualContainer.count = 0;
    if (!manager->files.empty() && manager->files.front().container())
        virtualContainer.count = manager->files.front().container()->columnCount();

    backend.selectType(backendType);
}

void WQM_TsneAnalysis::refuseRun(const char* title, const std::string& text)
{
    print(text + "\n");
    UserQuestions::showWarning(QString::fromUtf8(title), QString::fromStdString(text));
}

bool WQM_TsneAnalysis::computeJointProbabilities()
{
    BusyScope busy(*this);
    // Failure is assumed: each early return below leaves the flag set and so bars
    // initializeGradientDescent; only the success path clears it.
    m_probabilitiesFailed = true;
    m_descentReady = false;
    prepareData();
    if (pointCount == 0 || points.size() != pointCount) {
        print("no points to embed, canceling t-SNE\n");
        return false;
    }
    if (pointCount > std::numeric_limits<uint32_t>::max()) {
        refuseRun("Selection Too Large", "The selection of " + analysisName +
                                             " holds more points than a t-SNE map can embed.");
        return false;
    }

    WQM_DataManager* manager = WQM_DataManager::instance();
    const size_t m = activeMarkers.size();
    if (m == 0) {
        refuseRun("No markers selected",
                  "No markers selected.\nSelect at least one marker to compute the tSNE.");
        return false;
    }
    // Every value the copy below reads must exist.
    std::vector<const WQM_HybridNonSparseDataContainer*> containers;
    // Null containers are kept too, so that a file number remains the index into this list.
    for (const WQM_FileEntry& file : manager->files)
        containers.push_back(file.container().get());
    // The copy below runs in parallel and cannot return early, so each refusal has to come before
    // it.
    for (const PointRef& point : points) {
        const bool loaded = point.file >= 0 && size_t(point.file) < containers.size() &&
                            containers[size_t(point.file)] &&
                            point.row < containers[size_t(point.file)]->rowCount();
        if (!loaded) {
            refuseRun("Selection Missing", "The selection of " + analysisName +
                                               " names a data point that is not loaded (file " +
                                               std::to_string(point.file) + ", row " +
                                               std::to_string(point.row) + ").");
            return false;
        }
    }
    for (int32_t marker : activeMarkers) {
        for (const WQM_HybridNonSparseDataContainer* container : containers) {
            if (container && (marker < 0 || uint32_t(marker) >= container->columnCount())) {
                refuseRun("Invalid Markers", "Marker " + std::to_string(marker) + " of " +
                                                 analysisName +
                                                 " does not exist in the loaded data.");
                return false;
            }
        }
    }

    print("Allocating Buffer\n");
    // One row of m values per point: with 3 markers, point 2 fills positions 6 to 8.
    knnBuffer.assign(m * size_t(pointCount), 0.f);
    print("Copying data for KNN\n");
    const int64_t n = int64_t(pointCount);
#pragma omp parallel for schedule(static)
    for (int64_t i = 0; i < n; ++i) {
        const PointRef& point = points[size_t(i)];
        const WQM_HybridNonSparseDataContainer* container = containers[size_t(point.file)];
        float* target = knnBuffer.data() + size_t(i) * m;
        for (size_t k = 0; k < m; ++k)
            target[k] = container->get(point.row, uint32_t(activeMarkers[k]));
    }

    // A matrix that is already there is reused and merely checked for fit, so changed markers or
    // perplexity have no effect on it until it is emptied.
    if (jointProbabilities.empty()) {
        JointProbabilityParameters parameters;
        parameters.perplexity = float(perplexity);
        parameters.perplexityMultiplier = 3;
        parameters.numberOfTrees = numberOfTrees;
        parameters.numberOfChecks = numberOfChecks;
        parameters.knnLibrary = knnLibrary;
        parameters.distanceMetric = knnMetric;
        parameters.hnswParameter1 = knnParameter1;
        parameters.hnswParameter2 = knnParameter2;
        JointProbabilityGenerator generator;
        generator.logger = nullptr;
        try {
            generator.computeJointProbabilities(knnBuffer.data(), uint32_t(m), uint32_t(pointCount),
                                                jointProbabilities, parameters);
        } catch (const KnnSearchException& e) {
            // A partly filled matrix would be taken as an existing one on the next call.
            jointProbabilities.clear();
            refuseRun("tSNE Failed", "The nearest-neighbour search for " + analysisName +
                                         " failed: " + e.what() + "\nNo map was computed.");
            return false;
        }
    } else {
        const std::string problem = jointProbabilityProblem();
        if (!problem.empty()) {
            refuseRun("Joint Probabilities Not Usable",
                      "The joint-probability matrix of " + analysisName + " " + problem +
                          "\nReset the distribution to compute it anew.");
            return false;
        }
    }

    // Cleared before the announcement, so a listener that starts the descent from inside it is not
    // turned away.
    m_probabilitiesFailed = false;
    if (callback)
        callback->analysisInitialized(this);
    return true;
}

// The text continues a sentence begun by the caller, and an empty one means the matrix fits. For
// 100 points it needs 100 rows whose entries refer to points 0 to 99.
std::string WQM_TsneAnalysis::jointProbabilityProblem() const
{
    const std::string count = std::to_string(pointCount) + " points";
    if (jointProbabilities.size() != pointCount)
        return "has " + std::to_string(jointProbabilities.size()) + " rows for " + count + ".";
    for (size_t r = 0; r < jointProbabilities.size(); ++r)
        for (const auto& entry : jointProbabilities[r].entries)
            if (entry.first >= pointCount)
                return "refers to point " + std::to_string(entry.first) + " in row " +
                       std::to_string(r) + ", beyond the " + count + ".";
    return {};
}

float WQM_TsneAnalysis::exaggerationFactorFor(uint64_t n)
{
    // 5000 points give 11 and 50000 give 20; from 150000 on the cap of 40 holds.
    return std::min(float(double(n) / 5000.0 + 10.0), 40.f);
}

float WQM_TsneAnalysis::barnesHutThetaFor(uint64_t n)
{
    // Up to 1000 points theta is 0, which in Barnes-Hut means no approximation; 6000 points give
    // 0.25, and 11000 or more the cap of 0.5. Subtracting in double lets small counts go negative
    // instead of wrapping.
    return std::clamp(float((double(n) - 1000.0) * 5e-5), 0.f, 0.5f);
}

TsneParameters WQM_TsneAnalysis::descentParametersFor(uint64_t n, int exaggerationIterations,
                                                      int exponentialDecay)
{
    TsneParameters parameters;
    parameters.seed = -1;
    parameters.initialSpread = 0.1f;
    parameters.dimensions = 2;
    parameters.minimumGain = 0.1;
    parameters.learningRate = 200;
    parameters.momentum = 0.2;
    parameters.finalMomentum = 0.5;
    // The momentum switch and the removal of the exaggeration share one setting, so changing
    // exaggerationIterations moves both.
    parameters.momentumSwitchIteration = double(exaggerationIterations);
    parameters.exaggerationFactor = exaggerationFactorFor(n);
    parameters.exaggerationRemovalIteration = uint32_t(exaggerationIterations);
    parameters.exaggerationDecayIterations = uint32_t(exponentialDecay);
    parameters.embeddingPreset = false;
    return parameters;
}

bool WQM_TsneAnalysis::initializeGradientDescent()
{
    BusyScope busy(*this);
    m_descentReady = false;
    // The matrix is tested again because points or matrix may have been changed since
    // computeJointProbabilities accepted them.
    if (m_probabilitiesFailed || pointCount == 0 || !embedding ||
        !jointProbabilityProblem().empty()) {
        print("no joint probabilities for the prepared points, no gradient descent\n");
        return false;
    }
    const uint64_t n = jointProbabilities.size();

    // A filled symmetrized matrix shows that the current backend has been initialised before; a
    // repeated descent then moves to BestGpu, even from the CPU.
    const bool ranBefore = backend.type() == TsneBackend::Cpu
                               ? !backend.cpuGradientDescent().symmetrizedMatrix.empty()
                               : !backend.gpuGradientDescent().symmetrizedMatrix.empty();
    if (ranBefore)
        backend.selectType(TsneBackend::BestGpu);
    backend.cpuGradientDescent().logger = nullptr;
    backend.gpuGradientDescent().logger = nullptr;

    backend.initialize(jointProbabilities, embedding,
                       descentParametersFor(n, exaggerationIterations, exponentialDecay));

    if (backend.type() == TsneBackend::Cpu)
        backend.cpuGradientDescent().theta = barnesHutThetaFor(n);
    initialised = true;
    m_descentReady = true;
    return true;
}

// All or nothing: the matches are collected first, and coordinates are written only when each
// point has one, so a false result leaves the embedding untouched. Entries for other items are
// allowed and ignored.
bool WQM_TsneAnalysis::setInitialEmbedding(const InitialEmbeddingVector& entries)
{
    if (!embedding || entries.size() < pointCount || entries.empty())
        return false;
    const uint32_t dims = embedding->dimensions;
    if (entries.front().coordinates.size() != dims ||
        embedding->coordinates.size() < size_t(pointCount) * dims || points.size() < pointCount)
        return false;

    // The first entry for each item wins, as a search from the front would find.
    std::unordered_map<uint64_t, size_t> firstEntry;
    firstEntry.reserve(entries.size());
    for (size_t e = 0; e < entries.size(); ++e)
        if (entries[e].row >= 0) // names no item
            firstEntry.emplace(pointKey(entries[e].file, entries[e].row), e);

    const int64_t n = int64_t(pointCount);
    std::vector<int64_t> match(size_t(n), -1);
#pragma omp parallel for schedule(static)
    for (int64_t i = 0; i < n; ++i) {
        const PointRef& point = points[size_t(i)];
        const auto found = firstEntry.find(pointKey(point.file, int64_t(point.row)));
        if (found == firstEntry.end())
            continue;
        const InitialEmbeddingEntry& entry = entries[found->second];
        if (entry.file == point.file && entry.row == int64_t(point.row) &&
            entry.coordinates.size() >= dims)
            match[size_t(i)] = int64_t(found->second);
    }
    if (std::find(match.begin(), match.end(), -1) != match.end())
        return false;

    float* target = embedding->coordinates.data();
#pragma omp parallel for schedule(static)
    for (int64_t i = 0; i < n; ++i) {
        const std::vector<float>& source = entries[size_t(match[size_t(i)])].coordinates;
        std::copy(source.begin(), source.begin() + dims, target + size_t(i) * dims);
    }
    return true;
}

void WQM_TsneAnalysis::iterateOnce(bool announce)
{
    backend.iterate(1.0);
    if (announce && callback)
        callback->analysisUpdated(this);
}

void WQM_TsneAnalysis::embed()
{
    BusyScope busy(*this);
    print("embed\n");
    print("TSNE: Computing gradient descent..");
    if (!m_descentReady)
        print("\nno gradient descent initialised, nothing to embed\n");
    // A listener that sets this to false during an announcement ends the loop after that
    // iteration.
    running = true;
    // The readiness test also ends the loop when a nested run from inside an announcement left
    // the descent unusable.
    for (int32_t i = 1; i <= iterations && running && m_descentReady; ++i) {
        // With 25 iterations listeners hear of 10 and 20, and of the end through analysisFinished.
        // Setting markedForDeletion mutes the updates but does not stop the loop by itself.
        iterateOnce(i % 10 == 0 && !markedForDeletion);
        if (i % 100 == 0)
            print(analysisName + ": iteration: " + std::to_string(i) + "\n");
    }
    running = false;
    if (!callback)
        return;
    // The busy scope is still open here, so deleteWhenIdle called by the listener waits until
    // embed has returned.
    if (markedForDeletion)
        callback->readyForDeletion(this);
    else if (m_descentReady)
        callback->analysisFinished(this);
}

void WQM_TsneAnalysis::setAknnAlgorithm(int32_t code)
{
    // Narrower than readIniSettings, which also accepts KnnLibraryFlann. A refused code throws
    // before the field changes.
    if (code != KnnLibraryHnsw && code != KnnLibraryAnnoy)
        throw std::out_of_range("Invalid value set for KNN algorithm");
    knnLibrary = code;
}

void WQM_TsneAnalysis::setAknnMetric(int32_t code)
{
    // Codes 0 to 5 pass; the metric takes effect at the next neighbour search, which needs an
    // empty matrix.
    if (code < 0 || code > 5)
        throw std::out_of_range("Invalid value set for KNN distance metric");
    knnMetric = code;
}

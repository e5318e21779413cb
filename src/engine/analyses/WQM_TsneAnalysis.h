#pragma once
// Turns one point selection into a two-dimensional t-SNE map: the active-marker values of the
// selected points go into a dense buffer, the embedding library computes the kNN joint
// probabilities, and a gradient descent on the chosen backend runs synchronously on the GUI
// thread, announcing its progress through the callback interface. Listeners process events
// inside the announcements, so pauses and deletion requests arrive as flag changes between
// iterations; delete a t-SNE analysis only through deleteWhenIdle().
//
// The settings, kNN and map panels read and write the parameter fields and the three flags
// directly.
#include "data/model/PointRef.h"
#include "data/model/WQM_VirtualDataContainer.h"
#include "engine/analyses/InitialEmbedding.h"
#include "engine/analyses/WQM_Analysis.h"
#include "engine/backend/TsneBackend.h"
#include "engine/knn/JointProbabilityParameters.h"
#include "engine/tsne/SparseMatrix.h"

#include <cstdint>
#include <string>
#include <vector>

class WQM_DerivedDataExploration;
struct TsneEmbedding;

class WQM_TsneAnalysis : public WQM_Analysis
{
public:
    // A child map takes its parent's backend type, exclusion-list flag and, inside a hierarchy,
    // the next level. The "tsne" group of the INI file then overrides the defaults.
    WQM_TsneAnalysis(WQM_TsneAnalysis* parent, int32_t backendType);
    ~WQM_TsneAnalysis() override;

    // The base initialisation, a fresh empty embedding, and the place in the exploration
    // hierarchy: the parent's, or the data manager's "Demo" hierarchy for a root map. A child
    // copies its parent's markers, perplexity, iterations and decay.
    void initialize(WQM_UiInterface* ui, const std::string& name);

    // Copies the input selection's points, lowers the perplexity for small sets and chooses the
    // backend. Without an input selection, or with an empty one, it keeps what it had.
    void prepareData();
    // Fills the kNN buffer and, when P is empty, computes P; announces analysisInitialized.
    // False, after telling the user why, when there is nothing to embed, the markers or points
    // name values that are not loaded, the kNN search fails, or a kept P does not fit the
    // points; nothing is announced then and the run ends without embedding.
    bool computeJointProbabilities();
    // Sets up the gradient descent on P. False when P does not fit the prepared points.
    bool initializeGradientDescent();
    // Replaces the random start with the given positions; false (embedding unchanged) unless
    // every point has an entry with at least as many coordinates as the embedding dimensions.
    bool setInitialEmbedding(const InitialEmbeddingVector& entries);
    // Iterates while `running` holds, announcing every 10th iteration, then analysisFinished, or
    // readyForDeletion when marked for deletion. A second call continues the descent.
    void embed();
    void iterateOnce(bool announce);

    // Cluster data named name + " - " + suffix from groups of indices into `points`, added as
    // children of the analysis's exploration node.
    WQM_DerivedDataClusters* createClusters(std::vector<std::vector<int32_t>> groups,
                                            std::string suffix) override;
    // Carries another cluster set over to this map's points; clusters without any of them go.
    WQM_DerivedDataClusters* clusterByDerivedData(WQM_DerivedDataClusters* source);
    // The cluster data named name + " clusters", created when missing.
    WQM_DerivedDataClusters* clustersData();
    // Hands the map's thumbnails to the analysis's exploration node.
    void setRenderedImages(std::vector<std::vector<unsigned char>*> images) override;

    // 0 or 1; anything else throws std::out_of_range and changes nothing.
    void setAknnAlgorithm(int32_t code);
    // 0 to 5; anything else throws std::out_of_range and changes nothing.
    void setAknnMetric(int32_t code);

    // Early exaggeration for N points: 10 + N / 5000, at most 40.
    static float exaggerationFactorFor(uint64_t pointCount);
    // Barnes-Hut accuracy on the CPU: exact up to 1000 points, 0.5 from 11 000 on.
    static float barnesHutThetaFor(uint64_t pointCount);
    // The descent parameters a map of that many points runs with (seed -1: from the clock).
    static TsneParameters descentParametersFor(uint64_t pointCount, int exaggerationIterations,
                                               int exponentialDecay);

    // TsneBackend code requested for every run: 0 ask, 1 best GPU, 2 CPU, 3 compute, 4 raster.
    int32_t backendType;
    // Depth in a map hierarchy; -1 outside one.
    int32_t level = -1;
    // Shown inverted as "Normalize"; no computation reads it.
    bool skipNormalization = false;
    int32_t iterations = 300;
    int32_t numberOfTrees = 4;
    int32_t numberOfChecks = 1024;
    // Iterations with full exaggeration; also the momentum switch.
    int32_t exaggerationIterations = 100;
    // Iterations over which the exaggeration then decays.
    int32_t exponentialDecay = 70;
    int32_t perplexity = 30;
    int32_t dimensions = 2;

    // A loop is in progress and may continue; clearing it stops the loop before the next
    // iteration.
    bool running = false;
    // A gradient descent has been initialised at least once.
    bool initialised = false;
    // Set by the main window only.
    bool markedForDeletion = false;

    // Read from the INI file; no computation uses them.
    uint32_t kernelRadius = 30;
    uint32_t kernelWidth = 40;
    uint32_t kernelHeight = 40;

    // A KnnLibraryCode; HNSW falls back to FLANN.
    int32_t knnLibrary = KnnLibraryFlann;
    int32_t knnMetric = 0;
    double knnParameter1 = 16.0;
    double knnParameter2 = 200.0;

    // Point i of the embedding is points[i].
    std::vector<PointRef> points;
    uint64_t pointCount = 0;
    std::vector<int32_t> pointFiles;
    // Row view over the points for the map views.
    WQM_VirtualDataContainer virtualContainer;
    // Point-major active-marker values: element i * markers + k.
    std::vector<float> knnBuffer;
    // Owned; created by initialize().
    TsneEmbedding* embedding = nullptr;
    // P: conditional probabilities, one row per point. Kept between runs while not empty.
    SparseMatrix jointProbabilities;
    TsneBackend backend;
    // Not owned; null for a root map.
    WQM_TsneAnalysis* parent;
    // Not owned.
    WQM_DerivedDataExploration* exploration = nullptr;

private:
    void readIniSettings();
    // The data manager's hierarchy "Demo", where root maps have their nodes.
    static WQM_DerivedDataExploration* demoExploration();
    // Empty when P can be used for the prepared points, else what is wrong with it.
    std::string jointProbabilityProblem() const;
    // Tells the user that the run of this analysis cannot go on.
    void refuseRun(const char* title, const std::string& text);

    // The backend holds a descent initialised on the current P and points.
    bool m_descentReady = false;
    // The last computeJointProbabilities() ended without usable probabilities.
    bool m_probabilitiesFailed = false;
};

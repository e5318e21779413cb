#pragma once
// Base of every analysis: a computation over one point selection of the data manager that makes
// derived data of its own and announces its progress through the callback interface. The main
// window creates, initialises and deletes analyses; settings and marker panels edit the public
// fields directly. GUI thread only.
#include <cstdint>
#include <string>
#include <vector>

class WQM_DerivedDataClusters;
class WQM_DerivedDataPoints;
class WQM_UiInterface;

class WQM_Analysis
{
public:
    // Kind codes; code tests across the system use `type`, not the class.
    enum Type : int32_t {
        Base = -1,
        TemplateClassification = 0,
        Tsne = 1,
        Hsne = 2,
        Plot2D = 4,
        HsneHierarchy = 99
    };

    WQM_Analysis();
    virtual ~WQM_Analysis();
    WQM_Analysis(const WQM_Analysis&) = delete;
    WQM_Analysis& operator=(const WQM_Analysis&) = delete;

    // Replaces the point selection the analysis works on (not owned).
    virtual void setInputSelection(WQM_DerivedDataPoints* selection);
    // Clears every marker bit and sets the bits of the listed dimensions; the list is kept in its
    // order. Indices that name no dimension of the loaded data are dropped, since every
    // computation reads the values of the listed dimensions.
    virtual void setActiveMarkers(std::vector<int32_t> markers);
    // Cluster data from groups of indices into the analysis's own point list.
    virtual WQM_DerivedDataClusters* createClusters(std::vector<std::vector<int32_t>> groups,
                                                    std::string suffix) = 0;
    // The map's thumbnails, RGB of 768, 384 and 192 pixels square, top row first; any may be
    // null or empty. The buffers belong to the caller and go right after the call.
    virtual void setRenderedImages(std::vector<std::vector<unsigned char>*> images) = 0;

    // Takes effect only once the data manager holds a loaded data set: stores the callback and
    // the name, sizes the marker bits to the dimension count (existing bits keep their value)
    // and empties the active-marker list.
    void initialize(WQM_UiInterface* ui, const std::string& name);
    // Sets or clears one bit and, when it changed, rebuilds the active markers in ascending
    // dimension order. An index beyond the bits changes nothing.
    void setMarkerActive(int32_t dimension, bool active);
    std::string name() const { return analysisName; }

    // True while one of the analysis's own loops (which announce, and so may process events) is
    // on the stack.
    bool isBusy() const { return m_busyDepth > 0; }
    // The way to delete an analysis from code that may run inside one of its announcements:
    // deletes it now when it is idle, otherwise once its outermost loop has returned (through
    // the event loop). Calling it again before then changes nothing. The caller must forget the
    // pointer.
    static void deleteWhenIdle(WQM_Analysis* analysis);

    // Not owned; null until initialize() succeeds.
    WQM_UiInterface* callback = nullptr;
    int32_t type = Base;
    std::string analysisName;
    // Not owned; null until set.
    WQM_DerivedDataPoints* inputSelection = nullptr;
    // One bit per dimension of the loaded data set.
    std::vector<bool> markerBits;
    std::vector<int32_t> activeMarkers;
    // Mirrored by the marker list's "Filter Excluded Markers" box; no computation reads it.
    bool applyExclusionList = false;

protected:
    // Marks a stretch of work during which the analysis must not be destroyed.
    class BusyScope
    {
    public:
        explicit BusyScope(WQM_Analysis& analysis);
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        WQM_Analysis& m_analysis;
    };

private:
    int m_busyDepth = 0;
    bool m_deletionPending = false;
};

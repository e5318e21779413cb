#pragma once
// The tree of maps and clusters the user explores (kind 4): the root map, one node per cluster of
// a map, and each drilled cluster's own map further down. Every node keeps its thumbnails as
// base64 PNG text, so that the hierarchy view's JSON can be rebuilt without re-encoding them.
//
// GUI thread only. Thumbnails are encoded in an OpenMP loop; a cluster set's hierarchy
// statistics are released on the global thread pool.
#include "data/derived/WQM_DerivedData.h"
#include "data/derived/WQM_ExplorationNode.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class WQM_DerivedDataExploration : public WQM_DerivedData
{
public:
    // Rendered thumbnails in the order 768, 384, 192 pixels square: RGB, three bytes per pixel,
    // top row first. An entry may be null or empty; the buffers stay the caller's.
    using Thumbnails = std::vector<std::vector<unsigned char>*>;

    WQM_DerivedDataExploration();
    ~WQM_DerivedDataExploration() override;

    // Rebuilds when out of date and keeps a copy of the text.
    const std::string& getJson() override;
    void rebuildJson() override;

    // Appends a node under the node called `parentName` (a root when that is empty or unknown) and
    // returns its index. A later node of the same name hides the earlier one from name look-ups.
    int32_t addNode(const std::string& name, const Thumbnails& images,
                    const std::string& parentName, bool notify);

    // Re-encodes the thumbnails of the node called `name`, from the first one on, up to the first
    // one missing; pixels equal to those a thumbnail was encoded from keep their text.
    // dataRefreshed is announced only when all three were handed in and one of them changed.
    void setNodeImages(const std::string& name, const Thumbnails& images);

    // Replaces the children of the node called `parentName` by one node per cluster of the
    // cluster set `clustersName` (got or created through the data manager), each with the top
    // markers that set the cluster apart from the others. Announces nothing.
    void addClustersAsChildren(const std::string& clustersName, const std::string& parentName,
                               bool allLeaves);

    // Appends node `index` and its subtree to the JSON text; `last` closes it without a comma.
    void writeNodeJson(int32_t index, bool last);

    // -1 when no node has the name.
    int32_t nodeIndex(const std::string& name) const;
    const std::vector<WQM_ExplorationNode>& nodes() const { return m_nodes; }
    const std::string& jsonCopy() const { return m_jsonCopy; }

private:
    // The small picture of a map node with its name on it (a placeholder without thumbnails).
    static const std::string& labelledImage(WQM_ExplorationNode& node);
    int32_t appendNode(const std::string& name, const Thumbnails& images, int32_t parent);
    // Takes node `index` out of the list and its parent's children; every stored index still
    // names the node it named before, and the removed node's own children become roots.
    void removeNode(int32_t index);

    std::string m_jsonCopy;
    std::map<std::string, int32_t> m_nameIndex;
    std::vector<WQM_ExplorationNode> m_nodes;
    bool m_jsonOutOfDate = true;
};

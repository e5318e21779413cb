/*
 * Keeps a tree of maps and clusters in one flat vector, linked by indices, and writes it as nested
 * JSON with base64 PNG pictures. Nodes enter through appendNode, which addNode and
 * addClustersAsChildren share, while a name map finds them again and removeNode renumbers the
 * indices that nodes and map hold. Changes raise m_jsonOutOfDate; rebuildJson then writes the text
 * recursively from node 0, so a node outside that subtree is stored but not written. Encoded
 * pictures and the hashes of their pixels stay in the nodes, which spares unchanged pictures a
 * second encoding.
 */
#include "data/derived/WQM_DerivedDataExploration.h"

#include "data/derived/StlCleanUpRunnable.h"
#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_MarkerStatistics.h"
#include "data/manager/WQM_DataManager.h"
#include "data/settings/UI_Settings.h"
#include "data/util/Base64.h"
#include "data/util/ColorHelpers.h"
#include "data/util/JsonEscape.h"
#include "data/util/NumberFormat.h"

#include <lodepng.h>
#include <zlib.h>

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSettings>
#include <QString>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <utility>

namespace {

using HierarchyStatistics = std::vector<std::vector<WQM_MarkerStatistics>>;

// The order matches the entries of Thumbnails. The last side has to stay equal to labelSide,
// because labelledThumbnail swaps a picture of any other size for a white one.
constexpr unsigned thumbnailSides[3] = {768, 384, 192};
const std::string kImageOpen = "\"image\": [\"";
const std::string kImageBetween = "\", \"";
const std::string kImageClose = "\"],\n";
constexpr int labelSide = 192;
constexpr int defaultExpressionCount = 10;
constexpr int maxExpressionCount = 15;

// zlib's fastest level for lodepng's deflate step: a map's thumbnails are mostly background, which
// the fast level compresses as well as lodepng's own deflate, in a fraction of the time.
unsigned fastDeflate(unsigned char** out, size_t* outSize, const unsigned char* in, size_t inSize,
                     const LodePNGCompressSettings*)
{
    // compressBound gives the largest size compress2 can need for this input, so the output cannot
    // run out of room.
    uLongf bound = compressBound(uLong(inSize));
    // lodepng frees the buffer with free().
    *out = static_cast<unsigned char*>(std::malloc(bound));
    if (!*out)
        return 83; // lodepng's code for a failed allocation
    // bound goes in as the capacity of the buffer and comes back as the number of bytes written,
    // which is the size handed to lodepng.
    if (compress2(*out, &bound, in, uLong(inSize), Z_BEST_SPEED) != Z_OK) {
        // On failure the buffer is released here and the pointer cleared, so that no dangling
        // pointer goes back to the encoder.
        std::free(*out);
        *out = nullptr;
        return 1;
    }
    *outSize = bound;
    return 0;
}

// PNG (RGB, 8 bits per channel, whatever the pixels would allow) as base64; empty on failure.
std::string pngBase64FromRgb(const unsigned char* rgb, unsigned width, unsigned height)
{
    lodepng::State state;
    state.info_raw.colortype = LCT_RGB;
    state.info_raw.bitdepth = 8;
    state.info_png.color.colortype = LCT_RGB;
    state.info_png.color.bitdepth = 8;
    // Without this lodepng may pick a smaller colour type that fits the pixels, such as a palette
    // or grey, instead of the RGB asked for above.
    state.encoder.auto_convert = 0;
    // Choosing a filter per row costs more than it saves on flat backgrounds.
    state.encoder.filter_strategy = LFS_ZERO;
    // This hook expects a whole zlib stream with header and checksum, which is what compress2
    // writes; the custom_deflate hook would expect the bare deflate data.
    state.encoder.zlibsettings.custom_zlib = fastDeflate;
    std::vector<unsigned char> png;
    if (lodepng::encode(png, rgb, width, height, state) != 0 || png.empty())
        return {};
    return base64Encode(png.data(), static_cast<unsigned int>(png.size()));
}

// Thumbnail k of the list, encoded, or empty when it is missing, empty or not of its size (a
// buffer of another size would make the encoder read past its end).
std::string encodeThumbnail(const WQM_DerivedDataExploration::Thumbnails& images, int k)
{
    if (static_cast<size_t>(k) >= images.size() || !images[k] || images[k]->empty())
        return {};
    const unsigned side = thumbnailSides[k];
    // For the smallest picture this asks for exactly 192 * 192 * 3 = 110592 bytes.
    if (images[k]->size() != size_t(side) * side * 3)
        return {};
    return pngBase64FromRgb(images[k]->data(), side, side);
}

// Tells only that there are pixels, not that they have the right size; setNodeImages learns that
// from an empty result of encodeThumbnail.
bool hasThumbnail(const WQM_DerivedDataExploration::Thumbnails& images, int k)
{
    return static_cast<size_t>(k) < images.size() && images[k] && !images[k]->empty();
}

// std::hash promises equal results only within one run of the program, so these values serve for
// comparison in memory and must not be stored.
uint64_t textHash(std::string_view text)
{
    return uint64_t(std::hash<std::string_view>()(text));
}

// Of thumbnail k as handed in; 0 when there is none.
uint64_t pixelHash(const WQM_DerivedDataExploration::Thumbnails& images, int k)
{
    if (!hasThumbnail(images, k))
        return 0;
    const std::vector<unsigned char>& pixels = *images[size_t(k)];
    const uint64_t hash =
        textHash(std::string_view(reinterpret_cast<const char*>(pixels.data()), pixels.size()));
    // A hash that happens to be 0 becomes 1, since 0 is kept to mean that there is no thumbnail.
    return hash == 0 ? 1 : hash;
}

// QImage pads each row to a multiple of four bytes, while the encoder expects rows without gaps. A
// picture 5 pixels wide has 15 bytes of colour in a 16-byte row, so the rows are copied one by one
// without their padding.
std::string imageToPngBase64(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const int rowBytes = rgb.width() * 3;
    std::vector<unsigned char> packed(size_t(rowBytes) * rgb.height());
    for (int y = 0; y < rgb.height(); ++y)
        std::copy_n(rgb.constScanLine(y), rowBytes, packed.begin() + size_t(y) * rowBytes);
    return pngBase64FromRgb(packed.data(), rgb.width(), rgb.height());
}

// Text as the page shows it: underscores read as blanks.
QString labelText(const std::string& name)
{
    return QString::fromStdString(name).replace(QLatin1Char('_'), QLatin1Char(' '));
}

// Draws the label at a fixed resolution, so its size is the same on every platform.
void drawLabel(QImage& image, const QRect& area, const std::string& name)
{
    image.setDotsPerMeterX(3780); // 96 dots per inch
    image.setDotsPerMeterY(3780);
    QPainter painter(&image);
    // The font size is in points, so the resolution set above decides the pixels: 24 points at 96
    // dots per inch make letters 32 pixels high. The resolution therefore has to be set before the
    // painter is created.
    painter.setFont(QFont(QStringLiteral("Arial"), 24));
    painter.drawText(area, Qt::AlignCenter, labelText(name));
}

// A stored 192-pixel thumbnail with the label across its upper half; a thumbnail that does not
// decode is replaced by a white picture.
std::string labelledThumbnail(const std::string& base64, const std::string& name)
{
    QImage image;
    image.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(base64)), "PNG");
    // A failed load leaves the image null, so empty or damaged text ends up in this branch as
    // well.
    if (image.isNull() || image.width() != labelSide || image.height() != labelSide) {
        image = QImage(labelSide, labelSide, QImage::Format_RGB32);
        image.fill(Qt::white);
    } else {
        image = image.convertToFormat(QImage::Format_RGB32);
    }
    drawLabel(image, QRect(0, 0, labelSide, labelSide / 2), name);
    return imageToPngBase64(image);
}

std::string placeholderThumbnail(const std::string& name)
{
    QImage image(labelSide, labelSide, QImage::Format_RGB32);
    image.fill(Qt::white);
    drawLabel(image, QRect(0, 0, labelSide, labelSide), name);
    return imageToPngBase64(image);
}

std::string intToString(int32_t value)
{
    // The longest value, -2147483648, takes 11 characters and the terminator, so 16 are enough.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

// An empty vector gives an empty text, which the callers' brackets turn into an empty JSON array.
template <typename T, typename Format>
std::string joinValues(const std::vector<T>& values, Format format)
{
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += format(values[i]);
    }
    return text;
}

// Without settings or without the entry the count is 10. A stored value is forced into 1 to 15: 40
// gives 15, and 0 or a text that is not a number gives 1, because toInt returns 0 for the latter.
int expressionCount()
{
    QSettings* ini = iniSettings(false);
    if (!ini)
        return defaultExpressionCount;
    const QVariant value = ini->value(QStringLiteral("hierarchy/nrOfExpressions"));
    if (!value.isValid())
        return defaultExpressionCount;
    return std::clamp(value.toInt(), 1, maxExpressionCount);
}

} // namespace

WQM_DerivedDataExploration::WQM_DerivedDataExploration()
{
    type = Exploration;
}

WQM_DerivedDataExploration::~WQM_DerivedDataExploration() = default;

// The reference returned is to json itself, which a later rebuild overwrites; m_jsonCopy keeps the
// text as it was at the last call.
const std::string& WQM_DerivedDataExploration::getJson()
{
    rebuildJson();
    m_jsonCopy = json;
    return json;
}

void WQM_DerivedDataExploration::rebuildJson()
{
    if (!m_jsonOutOfDate)
        return;
    // writeNodeJson only appends, so the old text has to go first. With no nodes at all the call
    // for node 0 writes nothing and the text stays empty.
    json.clear();
    writeNodeJson(0, true);
    updateEscapedJson();
    m_jsonOutOfDate = false;
}

int32_t WQM_DerivedDataExploration::nodeIndex(const std::string& name) const
{
    const auto found = m_nameIndex.find(name);
    return found == m_nameIndex.end() ? -1 : found->second;
}

int32_t WQM_DerivedDataExploration::addNode(const std::string& name, const Thumbnails& images,
                                            const std::string& parentName, bool notify)
{
    const int32_t parent = parentName.empty() ? -1 : nodeIndex(parentName);
    const int32_t index = appendNode(name, images, parent);
    if (notify)
        announceDataRefreshed();
    return index;
}

int32_t WQM_DerivedDataExploration::appendNode(const std::string& name, const Thumbnails& images,
                                               int32_t parent)
{
    // The position the node will have once it is pushed at the end; the parent's list and the name
    // map receive it before that.
    const auto index = static_cast<int32_t>(m_nodes.size());
    WQM_ExplorationNode node;
    node.name = name;
    node.parent = parent;
#pragma omp parallel for schedule(static)
    // Each iteration writes only slot k of the local node, so the threads need no lock.
    for (int k = 0; k < 3; ++k) {
        node.images[k] = encodeThumbnail(images, k);
        // A thumbnail that could not be encoded gets hash 0, so a hash other than 0 goes with a
        // stored picture.
        node.imagePixelHashes[size_t(k)] = node.images[k].empty() ? 0 : pixelHash(images, k);
    }

    if (parent >= 0)
        m_nodes[parent].children.push_back(index);
    m_nameIndex[name] = index;
    // This may move the whole vector, so a reference to a node taken before an appendNode call
    // must not be used after it.
    m_nodes.push_back(std::move(node));
    m_jsonOutOfDate = true;
    return index;
}

void WQM_DerivedDataExploration::setNodeImages(const std::string& name, const Thumbnails& images)
{
    const int32_t index = nodeIndex(name);
    if (index < 0)
        return;
    WQM_ExplorationNode& node = m_nodes[index];
    int replaced = 0;
    bool changed = false;
    for (int k = 0; k < 3; ++k) {
        // The first gap ends the loop; pictures replaced before it stay replaced, and the later
        // ones keep their old text.
        if (!hasThumbnail(images, k))
            break;
        // The same pixels again (a map drawn anew without a change) keep their text.
        const uint64_t hash = pixelHash(images, k);
        // An unchanged picture still counts as replaced, because the count at the end asks whether
        // all three were handed in, not whether all three differ.
        if (hash == node.imagePixelHashes[size_t(k)] && !node.images[k].empty()) {
            ++replaced;
            continue;
        }
        std::string encoded = encodeThumbnail(images, k);
        // Pixels of the wrong size or a failed encoding end the loop too, and the old picture
        // remains in place.
        if (encoded.empty())
            break;
        node.images[k] = std::move(encoded);
        node.imagePixelHashes[size_t(k)] = hash;
        changed = true;
        ++replaced;
    }
    if (changed)
        m_jsonOutOfDate = true;
    // With three pictures of which only the second differs, replaced is 3 and changed is true, so
    // the refresh is announced. With only the first two handed in, a change makes the JSON stale
    // but announces nothing.
    if (replaced == 3 && changed)
        announceDataRefreshed();
}

void WQM_DerivedDataExploration::removeNode(int32_t index)
{
    // Removing node 3 turns index 5 into 4 and leaves 2 as it is.
    const auto shifted = [index](int32_t i) { return i > index ? i - 1 : i; };
    // The reference is valid only until the erase below, so everything that reads the removed node
    // comes before it.
    const WQM_ExplorationNode& removed = m_nodes[index];
    if (removed.parent >= 0) {
        // The parent's entry is dropped while the old numbering still holds; after the shift, the
        // next node would carry this same index.
        auto& siblings = m_nodes[removed.parent].children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), index), siblings.end());
    }
    for (int32_t child : removed.children)
        m_nodes[child].parent = -1;
    // The entry goes only if it points to this node, since a later node of the same name may have
    // taken it over.
    const auto named = m_nameIndex.find(removed.name);
    if (named != m_nameIndex.end() && named->second == index)
        m_nameIndex.erase(named);

    m_nodes.erase(m_nodes.begin() + index);
    for (auto& entry : m_nameIndex)
        entry.second = shifted(entry.second);
    for (WQM_ExplorationNode& node : m_nodes) {
        // No parent equals the removed index any more, as its children were made roots above, so
        // shifting the higher values is enough.
        if (node.parent >= 0)
            node.parent = shifted(node.parent);
        for (int32_t& child : node.children)
            child = shifted(child);
    }
    m_jsonOutOfDate = true;
}

void WQM_DerivedDataExploration::addClustersAsChildren(const std::string& clustersName,
                                                       const std::string& parentName,
                                                       bool allLeaves)
{
    if (parentName.empty())
        return;
    int32_t parent = nodeIndex(parentName);
    if (parent < 0)
        return;

    // A copy, because removeNode changes the parent's own list during the loop.
    std::vector<int32_t> children = m_nodes[parent].children;
    std::sort(children.begin(), children.end());
    // The highest index goes first, since a removal shifts only the indices above it and the
    // children still to come keep theirs. With the parent at 4 and children 2, 6 and 7, the order
    // is 7, 6, 2, and only the last removal moves the parent, to 3.
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        removeNode(*child);
        if (*child < parent)
            --parent;
    }

    WQM_DerivedDataClusters* clusters = WQM_DataManager::instance()->getDerivedDataClusters(
        QString::fromStdString(clustersName), true);
    // The old children are already gone here, so without a cluster set the parent is left with
    // none.
    if (!clusters)
        return;
    HierarchyStatistics statistics;
    clusters->computeHierarchyStatistics(statistics);
    const int expressions = expressionCount();

    const auto clusterCount = static_cast<int32_t>(clusters->members.size());
    const std::vector<int32_t>& markerList = clusters->markerList;
    for (int32_t i = 0; i < clusterCount; ++i) {
        const std::string clusterName = clusters->clusterName(i);
        // Added by index, not by name: a cluster named like its map must not capture its siblings.
        const int32_t index = appendNode(clusterName, {}, parent);
        // Taken after appendNode, which may have moved the vector; it is good for this pass of the
        // loop only.
        WQM_ExplorationNode& node = m_nodes[index];
        // A cluster without a stored id counts as 0, so it is a leaf only when allLeaves is set.
        const int32_t id = size_t(i) < clusters->ids.size() ? clusters->ids[i] : 0;
        node.isLeaf = allLeaves || id != 0;
        node.clusterIndex = i;
        node.clustersName = clustersName;
        node.displayName = clusterName;
        // Dividing by the count spreads the hues without reaching 360 degrees, which would repeat
        // the first one: four clusters get 0, 90, 180 and 270. The hue is stored even when the
        // cluster set supplies a colour of its own.
        const float fraction = float(i) / float(clusterCount);
        node.hue = fraction * 360.0f;
        node.color = clusters->clusterColorName(i);
        if (node.color.empty())
            node.color = colorToHexString(QColor::fromHsvF(fraction, 0.5, 1.0));
        node.size = static_cast<int32_t>(clusters->members[i].size());

        // Such a cluster keeps its name, colour and size but has empty marker lists.
        if (size_t(i) >= statistics.size())
            continue;
        const std::vector<WQM_MarkerStatistics>& records = statistics[i];
        // The smaller length wins, because each position indexes both the records and markerList.
        const size_t positions = std::min(records.size(), markerList.size());
        std::vector<std::pair<double, size_t>> ranking;
        ranking.reserve(positions);
        for (size_t p = 0; p < positions; ++p)
            ranking.emplace_back(records[p].fractionDifference, p);
        const size_t kept = std::min(size_t(expressions), positions);
        // Descending by difference, the later position first among equals; NaN ranks last.
        const auto before = [](const std::pair<double, size_t>& a,
                               const std::pair<double, size_t>& b) {
            const bool aNan = std::isnan(a.first);
            const bool bNan = std::isnan(b.first);
            // NaN is handled before the values are compared, because a plain comparison with NaN
            // would break the strict ordering that partial_sort requires.
            if (aNan != bNan)
                return bNan;
            if (!aNan && a.first != b.first)
                return a.first > b.first;
            return a.second > b.second;
        };
        // The position as tie-breaker makes the order unique, although partial_sort is not stable.
        // For differences 0.5, 0.9 and 0.5 with two kept, the result is position 1 and then
        // position 2.
        std::partial_sort(ranking.begin(), ranking.begin() + kept, ranking.end(), before);
        // The three lists run in parallel: entry r of each describes the same marker, and
        // markerOrder holds the number from markerList, not the position.
        for (size_t r = 0; r < kept; ++r) {
            const size_t p = ranking[r].second;
            node.markerOrder.push_back(static_cast<uint64_t>(markerList[p]));
            node.expression.push_back(static_cast<float>(records[p].fractionDifference));
            node.variation.push_back(static_cast<float>(records[p].meanDifference));
        }
    }

    // The loop is over and nothing refers to the records any more, so they can be moved out and
    // released on a pool thread rather than holding up this one. The 2 is the priority in the
    // pool's queue.
    auto* cleanUp = new StlCleanUpRunnable<HierarchyStatistics>(std::move(statistics));
    QThreadPool::globalInstance()->start(cleanUp, 2);
    m_jsonOutOfDate = true;
}

const std::string& WQM_DerivedDataExploration::labelledImage(WQM_ExplorationNode& node)
{
    // Drawn once per picture and name: the page's JSON is rebuilt whenever any map changes.
    const bool placeholder = node.images[0].empty();
    // The key covers the name and the text of the small picture, so a change to either leads to a
    // new drawing. A fixed number stands in for the picture while there is none, so the first real
    // thumbnails change the key as well.
    const uint64_t from =
        textHash(node.name) ^ (placeholder ? 0x9E3779B97F4A7C15ull : textHash(node.images[2]) * 31);
    if (node.labelledImage.empty() || node.labelledFrom != from) {
        node.labelledImage = placeholder ? placeholderThumbnail(node.name)
                                         : labelledThumbnail(node.images[2], node.name);
        node.labelledFrom = from;
    }
    return node.labelledImage;
}

// Recursion follows the children in their stored order. It may fill a node's labelled picture but
// adds no nodes, so the reference to this node stays valid across the nested calls.
void WQM_DerivedDataExploration::writeNodeJson(int32_t index, bool last)
{
    if (index < 0 || size_t(index) >= m_nodes.size())
        return;
    WQM_ExplorationNode& node = m_nodes[index];

    json += "{\n";
    json += "\"name\": \"" + jsonEscape(node.name) + "\",\n";
    // Piece by piece: the pictures are long texts.
    const auto appendImages = [this](const std::string& a, const std::string& b,
                                     const std::string& c) {
        for (const std::string* piece :
             {&kImageOpen, &a, &kImageBetween, &b, &kImageBetween, &c, &kImageClose})
            json += *piece;
    };
    // A leaf shows its own small picture, and a map node shows the one with its name on it. A map
    // node without pictures uses its 192-pixel placeholder in all three places, while a leaf
    // writes three empty strings, so the array has three entries in each case.
    if (!node.images[0].empty()) {
        appendImages(node.images[0], node.images[1],
                     node.isLeaf ? node.images[2] : labelledImage(node));
    } else if (!node.isLeaf) {
        const std::string& placeholder = labelledImage(node);
        appendImages(placeholder, placeholder, placeholder);
    } else {
        json += "\"image\": [\"\", \"\", \"\"],\n";
    }
    json += "\"size\": " + intToString(node.size) + ",\n";
    json += std::string("\"isLeaf\": ") + (node.isLeaf ? "true" : "false") + ",\n";
    // Written as a string, in quotes, unlike the size above.
    json += "\"cId\": \"" + intToString(node.clusterIndex) + "\",\n";
    json += "\"cName\": \"" + jsonEscape(node.clustersName) + "\",\n";
    json += "\"displayName\": \"" + jsonEscape(node.displayName) + "\",\n";
    json += "\"hue\": " + floatToFixedString(node.hue) + ",\n";
    json += "\"color\": \"" + jsonEscape(node.color) + "\",\n";
    json += "\"expression\": [" + joinValues(node.expression, floatToFixedString) + "],\n";
    json += "\"variation\": [" + joinValues(node.variation, floatToFixedString) + "],\n";
    json += "\"markerOrder\": [" + joinValues(node.markerOrder, uint64ToString) + "]";
    // The comma after markerOrder is written only together with "children", as JSON allows none
    // before a closing brace.
    if (node.children.empty()) {
        json += "\n";
    } else {
        json += ",\n\"children\": [\n";
        for (size_t c = 0; c < node.children.size(); ++c)
            writeNodeJson(node.children[c], c + 1 == node.children.size());
        json += "]\n";
    }
    json += last ? "}\n" : "},\n";
}

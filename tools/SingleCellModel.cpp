/*
 * Builds a reproducible synthetic cell population from validated options and then produces the
 * non-zero counts of one cell on request. The constructor runs the build steps in a fixed order,
 * because later steps read what earlier ones stored: cluster labels need gene symbols, count laws
 * need the calibrated scale and the clusters, and cells need the type probabilities and level
 * weights. Count laws are tabulated per size level and gene, with a small overlay per type for its
 * marker genes. generateRow only reads these tables and seeds a fresh generator from the cell
 * index.
 */
#include "SingleCellModel.h"

#include "DeterministicRandom.h"
#include "data/model/Bfloat16.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <stdexcept>
#include <unordered_set>

namespace scgen {

namespace {

// Purposes of the random streams; each part of the model draws from its own so that changing
// one option (say the donor count) leaves the unrelated parts as they were.
enum StreamPurpose : std::uint64_t {
    // These numbers are passed to streamSeed, so renumbering them or inserting one in the middle
    // changes the data that an existing seed yields.
    kGeneStream = 1,
    kSymbolStream,
    kHierarchyStream,
    kAnnotationStream,
    kCellStream,
    kBarcodeStream,
    kRowStream,
};

// Library sizes are drawn from a discretised log-normal so that the count laws can be tabulated
// per size level instead of being evaluated per entry.
constexpr int kSizeLevels = 16;
// Standard deviation of the log library size; with the level grid in calibrateScale the sizes run
// from about 0.35 to 2.87.
constexpr double kLogSizeSpread = 0.5;
// Means are capped far above realistic UMI counts; the cap keeps P(0) representable.
constexpr double kMaxMean = 1e5;
// Upper bound on the sampling loop in generateRow, which ends there even if the cumulative sum
// never passes the draw.
constexpr std::uint32_t kMaxCount = 1u << 20;
// Limits the cost of calibration: 40 bisection steps over 16 levels and at most 2048 genes.
constexpr std::uint32_t kCalibrationGenes = 2048;

// The first column is the full name for class labels, the second the short form that prefixes
// subclass and type labels.
const char* const kClassNames[][2] = {
    {"Excitatory", "Exc"},        {"Inhibitory", "Inh"}, {"Astrocyte", "Astro"},
    {"Oligodendrocyte", "Oligo"}, {"OPC", "OPC"},        {"Microglia", "Micro"},
    {"Endothelial", "Endo"},      {"Pericyte", "Peri"},  {"VLMC", "VLMC"},
    {"Smooth muscle", "SMC"},
};
constexpr std::uint32_t kNamedClasses = sizeof(kClassNames) / sizeof(kClassNames[0]);

// buildVariables compares the donor index with a literal 8, so that check has to change along with
// the number of rows here.
const std::uint8_t kDonorPalette[][3] = {
    {0x1F, 0x77, 0xB4}, {0xFF, 0x7F, 0x0E}, {0x2C, 0xA0, 0x2C}, {0xD6, 0x27, 0x28},
    {0x94, 0x67, 0xBD}, {0x8C, 0x56, 0x4B}, {0xE3, 0x77, 0xC2}, {0x7F, 0x7F, 0x7F},
};

// Clamps to 0..1 and rounds to the nearest step, so 0.85 becomes floor(216.75 + 0.5) = 217.
std::uint8_t toByte(double unit)
{
    const double clamped = std::min(1.0, std::max(0.0, unit));
    return static_cast<std::uint8_t>(std::floor(clamped * 255.0 + 0.5));
}

// Takes the hue in turns, not degrees. For example (0.25, 0.75, 0.85) gives h6 = 1.5, sector 1 and
// f = 0.5, so red is q = 0.53125, green 0.85 and blue 0.2125, which is (135, 217, 54) in bytes.
std::array<std::uint8_t, 3> hsvColour(double hue, double saturation, double value)
{
    // Wraps any hue into one turn; buildVariables passes negative hues for class 0 and hues above
    // one for later donors.
    hue -= std::floor(hue);
    const double h6 = hue * 6.0;
    // The modulo catches a tiny negative hue that rounds up to exactly 1.0 when wrapped, which
    // would otherwise give sector 6.
    const int sector = static_cast<int>(std::floor(h6)) % 6;
    const double f = h6 - std::floor(h6);
    const double p = value * (1.0 - saturation);
    const double q = value * (1.0 - f * saturation);
    const double t = value * (1.0 - (1.0 - f) * saturation);
    double r = value, g = t, b = p;
    switch (sector) {
    case 0:
        r = value;
        g = t;
        b = p;
        break;
    case 1:
        r = q;
        g = value;
        b = p;
        break;
    case 2:
        r = p;
        g = value;
        b = t;
        break;
    case 3:
        r = p;
        g = q;
        b = value;
        break;
    case 4:
        r = t;
        g = p;
        b = value;
        break;
    default:
        r = value;
        g = p;
        b = q;
        break;
    }
    return {toByte(r), toByte(g), toByte(b)};
}

// Custom names win by position and serve as both the long and the short form. With three custom
// names, index 3 still yields "Oligodendrocyte", not the first built-in name; index 10 without a
// custom name yields "Class 11" or "C11".
std::string className(std::uint32_t index, bool abbreviated,
                      const std::vector<std::string>& customNames)
{
    if (index < customNames.size())
        return customNames[index];
    if (index < kNamedClasses)
        return kClassNames[index][abbreviated ? 1 : 0];
    return (abbreviated ? "C" : "Class ") + std::to_string(index + 1);
}

// Symbols look like HGNC ones (letters, a number, sometimes a letter-digit suffix).
std::string randomSymbol(Xoshiro256& rng)
{
    std::string symbol;
    const std::uint32_t letters = 2 + rng.below(3);
    for (std::uint32_t i = 0; i < letters; ++i)
        symbol += static_cast<char>('A' + rng.below(26));
    symbol += std::to_string(1 + rng.below(40));
    if (rng.below(100) < 15) {
        symbol += static_cast<char>('A' + rng.below(26));
        symbol += static_cast<char>('1' + rng.below(9));
    }
    return symbol;
}

// Draws an index from a cumulative weight table whose last entry is the total.
std::uint32_t drawFromCumulative(const std::vector<double>& cumulative, Xoshiro256& rng)
{
    // upper_bound finds the first entry greater than u, so an index with zero weight is not picked
    // in the middle of the table. With {1, 3, 4}, u = 0.5 gives 0 and u = 3 gives 2. The table
    // must not be empty.
    const double u = rng.uniform() * cumulative.back();
    const auto it = std::upper_bound(cumulative.begin(), cumulative.end(), u);
    const auto index = static_cast<std::uint32_t>(it - cumulative.begin());
    // Keeps the index valid if rounding makes u equal to the total, where upper_bound returns the
    // end.
    return std::min(index, static_cast<std::uint32_t>(cumulative.size() - 1));
}

// The running totals are left unnormalised, since drawFromCumulative scales its draw by the last
// one; weights need not sum to one.
std::vector<double> cumulativeOf(const std::vector<double>& weights)
{
    std::vector<double> cumulative(weights.size());
    double sum = 0.0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        sum += weights[i];
        cumulative[i] = sum;
    }
    return cumulative;
}

// Probability that a negative-binomial count with this mean and dispersion is non-zero.
double nonZeroProbability(double mean, double dispersion)
{
    // P(0) is (1 + mean * dispersion)^(-1 / dispersion). Staying in logarithms and finishing with
    // expm1 keeps precision for tiny means, where 1 - P(0) would cancel. Mean 1 and dispersion 1
    // give 0.5.
    const double logZero = -detLog1p(mean * dispersion) / dispersion;
    return -detExpm1(logZero);
}

} // namespace

SingleCellModel::SingleCellModel(const SingleCellOptions& options) : m_options(options)
{
    // Checked before any building, because the steps below divide by and index with option values
    // without testing them again.
    const std::string problem = validateOptions(options);
    if (!problem.empty())
        throw std::invalid_argument(problem);

    m_cells = options.cells;
    m_genes = options.genes;
    buildGenes();
    buildHierarchy();
    buildAnnotations();
    calibrateScale();
    buildLaws();
    buildCells();
    buildVariables();
}

// A separate cell seed draws new cells, barcodes and counts from the same genes and clusters; zero
// means the main seed serves for both.
std::uint64_t SingleCellModel::cellSeed() const
{
    return m_options.cellSeed != 0 ? m_options.cellSeed : m_options.seed;
}

// Subclass and type indexes are flat across the hierarchy: subclass s of class c is c *
// subclassesPerClass + s. The markers come in the order they were drawn, not sorted by gene, and
// the reference lives as long as the model.
const std::vector<std::uint32_t>& SingleCellModel::markerGenes(ClusterLevel level,
                                                               std::uint32_t index) const
{
    const std::vector<Cluster>& clusters = level == ClusterLevel::Class      ? m_classes
                                           : level == ClusterLevel::Subclass ? m_subclasses
                                                                             : m_types;
    if (index >= clusters.size())
        throw std::out_of_range("cluster index beyond the clusters of its level");
    return clusters[index].markers;
}

void SingleCellModel::buildGenes()
{
    Xoshiro256 rng(streamSeed(m_options.seed, kGeneStream, 0));
    m_baseMean.resize(m_genes);
    m_dispersion.resize(m_genes);
    for (std::uint32_t g = 0; g < m_genes; ++g) {
        // Log-normal with median 1. Only the ratios between genes matter here, as calibrateScale
        // later sets the common factor.
        m_baseMean[g] = detExp(1.3 * rng.normal());
        const double dispersion = detExp(detLog(0.25) + 0.6 * rng.normal());
        // The clamp keeps 1 / dispersion, the r of the count law, between 0.25 and 50.
        m_dispersion[g] = std::min(4.0, std::max(0.02, dispersion));
    }

    m_geneIds.resize(m_genes);
    m_geneSymbols.resize(m_genes);
    Xoshiro256 symbols(streamSeed(m_options.seed, kSymbolStream, 0));
    std::unordered_set<std::string> used;
    used.reserve(m_genes * 2u);
    for (std::uint32_t g = 0; g < m_genes; ++g) {
        char id[32];
        // Numbered from one and zero-padded to eleven digits, so gene 0 is "SYNG00000000001";
        // these identifiers do not depend on the seed.
        std::snprintf(id, sizeof id, "SYNG%011u", static_cast<unsigned>(g + 1));
        m_geneIds[g] = id;
        std::string symbol;
        for (int attempt = 0; attempt < 64; ++attempt) {
            symbol = randomSymbol(symbols);
            if (used.insert(symbol).second)
                break;
            // Marks the attempt as failed; if all 64 collide, the empty string selects the
            // fallback below.
            symbol.clear();
        }
        // A hyphen never occurs in random symbols, so the fallback cannot collide.
        m_geneSymbols[g] = symbol.empty() ? "SYN-" + std::to_string(g + 1) : symbol;
    }
}

void SingleCellModel::buildHierarchy()
{
    Xoshiro256 rng(streamSeed(m_options.seed, kHierarchyStream, 0));
    const std::uint32_t classes = m_options.classes;
    const std::uint32_t subPerClass = m_options.subclassesPerClass;
    const std::uint32_t typesPerSub = m_options.typesPerSubclass;
    // The cap is needed for termination: makeCluster loops until it has this many distinct genes.
    const std::uint32_t markerCount = std::min(m_options.markersPerCluster, m_genes);

    // The first marker of every cluster is unique across the hierarchy and names the cluster,
    // as in "Exc L2 CUX2"-style taxonomies; it exists while there are enough genes.
    std::vector<std::uint32_t> order(m_genes);
    // A Fisher-Yates shuffle of all genes; taking them from the front hands out naming genes at
    // random without repeats.
    for (std::uint32_t g = 0; g < m_genes; ++g)
        order[g] = g;
    for (std::uint32_t i = m_genes - 1; i > 0; --i)
        std::swap(order[i], order[rng.below(i + 1)]);
    std::uint32_t nextNamingGene = 0;

    // Advances both the shared generator and nextNamingGene, so the order of calls decides which
    // genes and folds a cluster gets.
    auto makeCluster = [&](double foldCentre) {
        Cluster cluster;
        if (markerCount > 0 && nextNamingGene < m_genes)
            cluster.markers.push_back(order[nextNamingGene++]);
        // Rejects repeats within this cluster only. A gene may mark several clusters, even one
        // that names another cluster.
        while (cluster.markers.size() < markerCount) {
            const std::uint32_t gene = rng.below(m_genes);
            if (std::find(cluster.markers.begin(), cluster.markers.end(), gene) ==
                cluster.markers.end())
                cluster.markers.push_back(gene);
        }
        // Folds run parallel to the markers by index and scatter log-normally around the centre,
        // which falls from 6 for classes to 4 and 3 for the finer levels.
        for (std::size_t i = 0; i < cluster.markers.size(); ++i)
            cluster.folds.push_back(detExp(detLog(foldCentre) + 0.35 * rng.normal()));
        return cluster;
    };
    // Once the naming genes run out, the first marker is an ordinary random one that may repeat,
    // so the label falls back to the number within the parent.
    auto namingSuffix = [&](const Cluster& cluster, std::uint32_t index, bool named) {
        if (named && !cluster.markers.empty())
            return m_geneSymbols[cluster.markers.front()];
        return std::to_string(index + 1);
    };

    std::vector<double> classWeight, subclassWeight, typeWeight;
    for (std::uint32_t c = 0; c < classes; ++c) {
        Cluster cls = makeCluster(6.0);
        cls.label = className(c, false, m_options.classNames);
        m_classes.push_back(cls);
        classWeight.push_back(detExp(0.5 * rng.normal()));
    }
    for (std::uint32_t c = 0; c < classes; ++c) {
        for (std::uint32_t s = 0; s < subPerClass; ++s) {
            // Has to be read before makeCluster, which may take the last naming gene and would
            // make this cluster look unnamed.
            const bool named = markerCount > 0 && nextNamingGene < m_genes;
            Cluster sub = makeCluster(4.0);
            sub.label =
                className(c, true, m_options.classNames) + " " + namingSuffix(sub, s, named);
            m_subclasses.push_back(sub);
            subclassWeight.push_back(detExp(0.6 * rng.normal()));
        }
    }
    // Types are stored subclass by subclass, and later code finds parents by division alone. With
    // 3 subclasses per class and 2 types per subclass, type 11 belongs to subclass 5 and class 1.
    for (std::uint32_t sub = 0; sub < classes * subPerClass; ++sub) {
        for (std::uint32_t t = 0; t < typesPerSub; ++t) {
            const bool named = markerCount > 0 && nextNamingGene < m_genes;
            Cluster type = makeCluster(3.0);
            type.label = m_subclasses[sub].label + " " + namingSuffix(type, t, named);
            m_types.push_back(type);
            typeWeight.push_back(detExp(0.7 * rng.normal()));
        }
    }

    // Hierarchical proportions: a class's share, split among its subclasses, then its types.
    auto groupSums = [](const std::vector<double>& weights, std::uint32_t groupSize) {
        // Relies on siblings being adjacent and every group having the same size.
        std::vector<double> sums(weights.size() / groupSize, 0.0);
        for (std::size_t i = 0; i < weights.size(); ++i)
            sums[i / groupSize] += weights[i];
        return sums;
    };
    const std::vector<double> subSums = groupSums(subclassWeight, subPerClass);
    const std::vector<double> typeSums = groupSums(typeWeight, typesPerSub);
    double classTotal = 0.0;
    for (double w : classWeight)
        classTotal += w;
    m_typeProbability.resize(m_types.size());
    for (std::size_t t = 0; t < m_types.size(); ++t) {
        const std::size_t sub = t / typesPerSub;
        const std::size_t cls = sub / subPerClass;
        // The three shares multiply: a class with weight 2 of 5, a subclass with 1 of 4 and a type
        // with 1 of 2 give 0.4 * 0.25 * 0.5 = 0.05. Over all types the products sum to one, apart
        // from rounding.
        m_typeProbability[t] = classWeight[cls] / classTotal *
                               (subclassWeight[sub] / subSums[cls]) *
                               (typeWeight[t] / typeSums[sub]);
    }
}

void SingleCellModel::buildAnnotations()
{
    // Inverts the cluster-to-marker lists, so a gene shared by several clusters lists their labels
    // from class down to type.
    std::vector<std::string> markerOf(m_genes);
    for (const std::vector<Cluster>* level : {&m_classes, &m_subclasses, &m_types})
        for (const Cluster& cluster : *level)
            for (std::uint32_t gene : cluster.markers)
                markerOf[gene] += (markerOf[gene].empty() ? "" : ", ") + cluster.label;

    Xoshiro256 rng(streamSeed(m_options.seed, kAnnotationStream, 0));
    m_geneAnnotations.resize(m_genes);
    for (std::uint32_t g = 0; g < m_genes; ++g) {
        // Values 0 to 21 become chromosomes 1 to 22 and 22 becomes X. All four draws happen for
        // every gene, so marker status does not shift the stream.
        const std::uint32_t chromosome = rng.below(23);
        const std::uint32_t start = 100000 + rng.below(200000000);
        const std::uint32_t length = 2000 + rng.below(200000);
        const bool coding = rng.below(100) < 85;
        std::string text = coding ? "protein_coding" : "lncRNA";
        text += "; chr" + (chromosome == 22 ? std::string("X") : std::to_string(chromosome + 1));
        text += ":" + std::to_string(start) + "-" + std::to_string(start + length);
        if (!markerOf[g].empty())
            text += "; marker of " + markerOf[g];
        m_geneAnnotations[g] = text;
    }
}

void SingleCellModel::calibrateScale()
{
    m_levelSize.resize(kSizeLevels);
    m_levelWeight.resize(kSizeLevels);
    double weightSum = 0.0;
    for (int l = 0; l < kSizeLevels; ++l) {
        // Midpoints of 16 equal bins across ±2.25 standard deviations; the first is -2.25 +
        // 0.140625 = -2.109375.
        const double z = -2.25 + 4.5 * (l + 0.5) / kSizeLevels;
        m_levelSize[l] = detExp(kLogSizeSpread * z);
        // The normal density without its constant factor, which the division by weightSum makes
        // irrelevant.
        m_levelWeight[l] = detExp(-0.5 * z * z);
        weightSum += m_levelWeight[l];
    }
    for (double& w : m_levelWeight)
        w /= weightSum;

    // Genes are independent draws, so a prefix is a fair sample for the calibration.
    const std::uint32_t sample = std::min(m_genes, kCalibrationGenes);
    // Expected share of non-zero entries at a given scale, averaged over levels by weight. It uses
    // baseline means only; the marker folds are not part of the calibration.
    auto density = [&](double logScale) {
        const double scale = detExp(logScale);
        double sum = 0.0;
        for (int l = 0; l < kSizeLevels; ++l) {
            double levelSum = 0.0;
            for (std::uint32_t g = 0; g < sample; ++g) {
                // The same cap as in prepareLaw, so calibration sees the means that the tables
                // will use.
                const double mean = std::min(kMaxMean, scale * m_levelSize[l] * m_baseMean[g]);
                levelSum += nonZeroProbability(mean, m_dispersion[g]);
            }
            sum += m_levelWeight[l] * levelSum / sample;
        }
        return sum;
    };
    // Bisection works because the density never falls as the scale grows. Forty halvings shrink
    // the log interval from 80 to about 7e-11; a target out of reach ends at one of the bounds.
    double lo = -40.0, hi = 40.0;
    for (int i = 0; i < 40; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (density(mid) < m_options.density)
            lo = mid;
        else
            hi = mid;
    }
    m_scale = detExp(0.5 * (lo + hi));
}

// Turns a mean into a threshold for the zero test and the start of the pmf recursion. For mean 1
// and dispersion 1: a = 1, r = 1, q = 0.5, P(0) = 0.5, the threshold is 2147483648 and firstTerm
// is 0.5.
void SingleCellModel::prepareLaw(double mean, double dispersion, std::uint32_t& zeroThreshold,
                                 CountLaw& law)
{
    mean = std::min(kMaxMean, mean);
    const double a = mean * dispersion;
    law.r = 1.0 / dispersion;
    law.q = a / (1.0 + a);
    const double logZero = -law.r * detLog1p(a);
    const double zero = detExp(logZero);
    const double nonZero = -detExpm1(logZero);
    const double threshold = zero * 4294967296.0;
    // P(0) near one would scale to 2^32, which does not fit the type, so it saturates; then only
    // the largest 32-bit draw yields a count.
    zeroThreshold = threshold >= 4294967295.0 ? std::numeric_limits<std::uint32_t>::max()
                                              : static_cast<std::uint32_t>(threshold);
    // P(1) equals P(0) * r * q. If the non-zero probability underflows to zero, the value 1 avoids
    // the division and makes any count drawn a 1.
    law.firstTerm = nonZero > 0.0 ? zero * law.r * law.q / nonZero : 1.0;
}

void SingleCellModel::buildLaws()
{
    m_zeroThreshold.assign(kSizeLevels, std::vector<std::uint32_t>(m_genes));
    m_laws.assign(kSizeLevels, std::vector<CountLaw>(m_genes));
    for (int l = 0; l < kSizeLevels; ++l)
        for (std::uint32_t g = 0; g < m_genes; ++g)
            prepareLaw(m_scale * m_levelSize[l] * m_baseMean[g], m_dispersion[g],
                       m_zeroThreshold[l][g], m_laws[l][g]);

    const std::uint32_t subPerClass = m_options.subclassesPerClass;
    const std::uint32_t typesPerSub = m_options.typesPerSubclass;
    m_markerLaws.resize(m_types.size());
    for (std::size_t t = 0; t < m_types.size(); ++t) {
        const std::size_t sub = t / typesPerSub;
        const std::size_t cls = sub / subPerClass;
        // The ordered map merges genes that mark several levels and yields them in ascending
        // order, which the single pass in generateRow depends on.
        std::map<std::uint32_t, double> folds;
        for (const Cluster* cluster : {&m_classes[cls], &m_subclasses[sub], &m_types[t]})
            for (std::size_t i = 0; i < cluster->markers.size(); ++i) {
                // emplace keeps an existing entry, so folds multiply: 6 from the class and 3 from
                // the type give 18.
                auto it = folds.emplace(cluster->markers[i], 1.0).first;
                it->second *= cluster->folds[i];
            }
        m_markerLaws[t].resize(kSizeLevels);
        for (int l = 0; l < kSizeLevels; ++l) {
            for (const auto& [gene, fold] : folds) {
                MarkerLaw marker;
                marker.gene = gene;
                // The law is computed afresh from the raised mean, because neither the threshold
                // nor q scales linearly with it.
                prepareLaw(m_scale * m_levelSize[l] * m_baseMean[gene] * fold, m_dispersion[gene],
                           marker.zeroThreshold, marker.law);
                m_markerLaws[t][l].push_back(marker);
            }
        }
    }
}

void SingleCellModel::buildCells()
{
    const std::vector<double> typeCumulative = cumulativeOf(m_typeProbability);
    const std::vector<double> levelCumulative = cumulativeOf(m_levelWeight);
    Xoshiro256 rng(streamSeed(cellSeed(), kCellStream, 0));
    // Donor weights come from the cell stream ahead of the cells, so a different donor count can
    // shift the types and levels drawn below.
    std::vector<double> donorWeight(m_options.donors);
    for (double& w : donorWeight)
        w = detExp(0.3 * rng.normal());
    const std::vector<double> donorCumulative = cumulativeOf(donorWeight);

    m_cellType.resize(m_cells);
    m_cellDonor.resize(m_cells);
    m_cellLevel.resize(m_cells);
    // Each cell takes its three draws in turn, so raising only the cell count keeps the earlier
    // cells as they were.
    for (std::uint32_t c = 0; c < m_cells; ++c) {
        m_cellType[c] = drawFromCumulative(typeCumulative, rng);
        m_cellDonor[c] = drawFromCumulative(donorCumulative, rng);
        m_cellLevel[c] = static_cast<std::uint8_t>(drawFromCumulative(levelCumulative, rng));
    }

    // 16 bases from 32 random bits; the suffix names the donor, as aggregated 10x runs do.
    Xoshiro256 codes(streamSeed(cellSeed(), kBarcodeStream, 0));
    std::unordered_set<std::uint32_t> used;
    used.reserve(m_cells * 2u);
    m_barcodes.resize(m_cells);
    static const char kBases[4] = {'A', 'C', 'G', 'T'};
    for (std::uint32_t c = 0; c < m_cells; ++c) {
        std::uint32_t code = 0;
        // Redraws until the code is new. Since codes map one-to-one to base strings, the 16 bases
        // are unique even without the donor suffix.
        do {
            code = static_cast<std::uint32_t>(codes.next() >> 32);
        } while (!used.insert(code).second);
        std::string barcode(16, 'A');
        // Reads two bits per base from the top: code 0x1B000000 starts with 00 01 10 11 and gives
        // "ACGT" followed by twelve A's.
        for (int i = 0; i < 16; ++i)
            barcode[i] = kBases[(code >> (30 - 2 * i)) & 3u];
        m_barcodes[c] = barcode + "-" + std::to_string(m_cellDonor[c] + 1);
    }
}

void SingleCellModel::buildVariables()
{
    const std::uint32_t classes = m_options.classes;
    const std::uint32_t subPerClass = m_options.subclassesPerClass;
    const std::uint32_t typesPerSub = m_options.typesPerSubclass;

    // Colours: each class owns a sector of the hue circle; its subclasses spread within the
    // sector and its types vary in saturation and brightness, so related clusters look related.
    CategoricalVariable classVar{"class", {}, {}, {}};
    CategoricalVariable subVar{"subclass", {}, {}, {}};
    CategoricalVariable typeVar{"type", {}, {}, {}};
    CategoricalVariable donorVar{"donor", {}, {}, {}};
    for (std::uint32_t c = 0; c < classes; ++c) {
        classVar.labels.push_back(m_classes[c].label);
        classVar.colours.push_back(hsvColour(double(c) / classes, 0.75, 0.85));
    }
    for (std::uint32_t sub = 0; sub < classes * subPerClass; ++sub) {
        const std::uint32_t c = sub / subPerClass, s = sub % subPerClass;
        // Subclasses use only 70 percent of the class's sector, centred on its hue, which leaves a
        // gap to the next class. With 4 classes of 2 subclasses, the first hue is -0.04375, which
        // hsvColour wraps to 0.95625.
        const double sector = 0.7 / classes;
        const double hue = double(c) / classes + sector * ((s + 0.5) / subPerClass - 0.5);
        subVar.labels.push_back(m_subclasses[sub].label);
        subVar.colours.push_back(hsvColour(hue, 0.7, 0.9));
        for (std::uint32_t t = 0; t < typesPerSub; ++t) {
            // Runs from 0 (saturated, dark) to 1 (pale, bright); a lone type takes the middle,
            // which also avoids dividing by zero.
            const double step = typesPerSub > 1 ? double(t) / (typesPerSub - 1) : 0.5;
            typeVar.labels.push_back(m_types[sub * typesPerSub + t].label);
            typeVar.colours.push_back(hsvColour(hue, 0.9 - 0.5 * step, 0.6 + 0.35 * step));
        }
    }
    for (std::uint32_t d = 0; d < m_options.donors; ++d) {
        donorVar.labels.push_back("Donor " + std::to_string(d + 1));
        // Past the palette, multiples of the golden ratio's fraction keep successive hues well
        // apart; donor index 8 gives 4.944, so hue 0.944.
        if (d < 8)
            donorVar.colours.push_back(
                {kDonorPalette[d][0], kDonorPalette[d][1], kDonorPalette[d][2]});
        else
            donorVar.colours.push_back(hsvColour(0.618033988749895 * d, 0.55, 0.8));
    }

    classVar.cellLabels.resize(m_cells);
    subVar.cellLabels.resize(m_cells);
    typeVar.cellLabels.resize(m_cells);
    donorVar.cellLabels = m_cellDonor;
    // Label indexes follow the flat cluster order in which the labels were pushed above, so
    // dividing the type index gives the parents' labels directly.
    for (std::uint32_t c = 0; c < m_cells; ++c) {
        typeVar.cellLabels[c] = m_cellType[c];
        subVar.cellLabels[c] = m_cellType[c] / typesPerSub;
        classVar.cellLabels[c] = m_cellType[c] / typesPerSub / subPerClass;
    }
    m_variables = {classVar, subVar, typeVar, donorVar};
}

void SingleCellModel::generateRow(std::uint32_t cell, std::vector<std::uint32_t>& genes,
                                  std::vector<float>& values) const
{
    // Cleared before the range check, so the caller's vectors are empty if this throws. Reusing
    // them across calls avoids repeated allocation.
    genes.clear();
    values.clear();
    if (cell >= m_cells)
        throw std::out_of_range("cell index beyond the cell count");

    Xoshiro256 rng(streamSeed(cellSeed(), kRowStream, cell));
    const int level = m_cellLevel[cell];
    const std::uint32_t* thresholds = m_zeroThreshold[level].data();
    const CountLaw* laws = m_laws[level].data();
    const std::vector<MarkerLaw>& markers = m_markerLaws[m_cellType[cell]][level];
    constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    std::size_t markerIndex = 0;
    std::uint32_t nextMarker = markers.empty() ? kNone : markers[0].gene;

    for (std::uint32_t g = 0; g < m_genes; ++g) {
        // Every gene takes this draw, but only non-zero ones take a second, so a gene's random
        // numbers depend on the genes before it and a row cannot be started midway.
        const auto u = static_cast<std::uint32_t>(rng.next() >> 32);
        std::uint32_t threshold;
        const CountLaw* law;
        // Walks the sorted marker list alongside the genes; a marker's law replaces the baseline
        // law for that gene.
        if (g == nextMarker) {
            threshold = markers[markerIndex].zeroThreshold;
            law = &markers[markerIndex].law;
            ++markerIndex;
            nextMarker = markerIndex < markers.size() ? markers[markerIndex].gene : kNone;
        } else {
            threshold = thresholds[g];
            law = &laws[g];
        }
        if (u < threshold)
            continue;

        // Inverse CDF of the zero-truncated negative binomial, by its pmf recursion.
        const double v = rng.uniform();
        // With firstTerm 0.5, q 0.5, r 1 and v = 0.8, the cdf goes 0.5, 0.75, 0.875 and stops at k
        // = 3.
        std::uint32_t k = 1;
        double p = law->firstTerm;
        double cdf = p;
        while (v >= cdf && k < kMaxCount) {
            const double previous = p;
            // The ratio P(k + 1) / P(k) uses the old k, so the increment has to follow it.
            p *= law->q * (k + law->r) / (k + 1);
            ++k;
            cdf += p;
            // The first condition restricts this exit to the falling side of the distribution,
            // where the remaining terms no longer change cdf.
            if (p <= previous && p < cdf * 1e-17)
                break; // far in the tail, where rounding keeps cdf below v
        }
        // bfloat16 has 8 significant bits: counts up to 256 stay exact, while 257 has to become a
        // neighbour. As k is at least 1, rounding never stores a zero.
        std::uint16_t pattern = 0;
        floatToBfloat16(pattern, static_cast<float>(k));
        genes.push_back(g);
        values.push_back(bfloat16ToFloat(pattern));
    }
}

} // namespace scgen

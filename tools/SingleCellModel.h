#pragma once
// The synthetic population: a class/subclass/type hierarchy with marker genes, per-gene
// negative-binomial expression and per-cell labels, names and library sizes. Every cell's counts
// come from its own random stream, so rows can be generated in any order and in parallel.
#include "SingleCellOptions.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace scgen {

// One categorical variable: a label and a colour per label, and each cell's label.
struct CategoricalVariable
{
    std::string name;
    std::vector<std::string> labels;
    std::vector<std::array<std::uint8_t, 3>> colours; // red, green, blue per label
    std::vector<std::uint32_t> cellLabels;            // index into labels, one per cell
};

enum class ClusterLevel { Class, Subclass, Type };

class SingleCellModel
{
public:
    // Throws std::invalid_argument when validateOptions rejects the options.
    explicit SingleCellModel(const SingleCellOptions& options);

    const SingleCellOptions& options() const { return m_options; }
    std::uint32_t cellCount() const { return m_cells; }
    std::uint32_t geneCount() const { return m_genes; }

    // The non-zero counts of one cell in ascending gene order. Counts are whole numbers rounded
    // to bfloat16 precision, so that every value form holds them exactly.
    void generateRow(std::uint32_t cell, std::vector<std::uint32_t>& genes,
                     std::vector<float>& values) const;

    const std::vector<std::string>& barcodes() const { return m_barcodes; }
    // Stable identifiers ("genes") and symbols ("gene_names").
    const std::vector<std::string>& geneIds() const { return m_geneIds; }
    const std::vector<std::string>& geneSymbols() const { return m_geneSymbols; }
    const std::vector<std::string>& geneAnnotations() const { return m_geneAnnotations; }
    // "class", "subclass", "type" and "donor", in that order.
    const std::vector<CategoricalVariable>& variables() const { return m_variables; }
    // The up-regulated genes of one cluster, in the label order of its level's variable; throws
    // std::out_of_range beyond it.
    const std::vector<std::uint32_t>& markerGenes(ClusterLevel level, std::uint32_t index) const;

private:
    // Negative-binomial parameters of one (gene, mean) pair, prepared for inverse-CDF sampling.
    struct CountLaw
    {
        double firstTerm = 1.0; // P(1) / P(count > 0)
        double q = 0.0;         // mean * dispersion / (1 + mean * dispersion)
        double r = 1.0;         // 1 / dispersion
    };
    struct MarkerLaw
    {
        std::uint32_t gene = 0;
        std::uint32_t zeroThreshold = 0;
        CountLaw law;
    };
    struct Cluster
    {
        std::string label;
        std::vector<std::uint32_t> markers;
        std::vector<double> folds;
    };

    std::uint64_t cellSeed() const;
    void buildGenes();
    void buildHierarchy();
    void buildAnnotations();
    void calibrateScale();
    void buildLaws();
    void buildCells();
    void buildVariables();
    static void prepareLaw(double mean, double dispersion, std::uint32_t& zeroThreshold,
                           CountLaw& law);

    SingleCellOptions m_options;
    std::uint32_t m_cells = 0;
    std::uint32_t m_genes = 0;

    std::vector<double> m_baseMean;
    std::vector<double> m_dispersion;
    double m_scale = 1.0;
    std::vector<double> m_levelSize;
    std::vector<double> m_levelWeight;

    std::vector<Cluster> m_classes, m_subclasses, m_types;
    std::vector<double> m_typeProbability;

    // Zero thresholds (on the upper 32 random bits) and laws per size level and gene.
    std::vector<std::vector<std::uint32_t>> m_zeroThreshold;
    std::vector<std::vector<CountLaw>> m_laws;
    // Per type and size level, the genes whose mean the type changes, in gene order.
    std::vector<std::vector<std::vector<MarkerLaw>>> m_markerLaws;

    std::vector<std::uint32_t> m_cellType;
    std::vector<std::uint32_t> m_cellDonor;
    std::vector<std::uint8_t> m_cellLevel;

    std::vector<std::string> m_barcodes;
    std::vector<std::string> m_geneIds;
    std::vector<std::string> m_geneSymbols;
    std::vector<std::string> m_geneAnnotations;
    std::vector<CategoricalVariable> m_variables;
};

} // namespace scgen

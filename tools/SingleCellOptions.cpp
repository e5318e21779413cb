/*
 * Turns command-line words into a SingleCellOptions struct and decides whether that struct
 * describes a data set that can be generated. parseArguments walks the words once and stops at the
 * first it cannot read. Range and cross-field rules wait for validateOptions, which it calls last
 * on the finished struct. Problems travel as text, with an empty string meaning success, so the
 * caller chooses how to show them. usageText takes most of the defaults it prints from a
 * default-constructed struct.
 */
#include "SingleCellOptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <sstream>

namespace scgen {

namespace {

// Limits that keep the per-cell and per-cluster tables small and the indices within the
// reader's unsigned 32-bit range.
constexpr std::uint32_t kMaxCells = 100000000;
constexpr std::uint32_t kMaxGenes = 10000000;
// Bounds the product of the three hierarchy levels, not --types alone: the defaults give 3 * 3 * 3
// = 27 types.
constexpr std::uint32_t kMaxTypes = 10000;
constexpr std::uint32_t kMaxDonors = 10000;
constexpr std::uint32_t kMaxMarkers = 1000;

// The options that take a count of up to 2^32 - 1, and the field each one sets.
struct CountOption
{
    const char* name;
    // Pointer to member, so a single branch in parseArguments can store any of these counts
    // through o.*(count->field).
    std::uint32_t SingleCellOptions::*field;
};
// A row here is enough to parse a further 32-bit count; its limits belong in validateOptions and
// its help line in usageText.
const CountOption kCountOptions[] = {
    {"--cells", &SingleCellOptions::cells},
    {"--genes", &SingleCellOptions::genes},
    {"--classes", &SingleCellOptions::classes},
    {"--subclasses", &SingleCellOptions::subclassesPerClass},
    {"--types", &SingleCellOptions::typesPerSubclass},
    {"--markers", &SingleCellOptions::markersPerCluster},
    {"--donors", &SingleCellOptions::donors},
};

// Reads a whole decimal number no larger than maximum. On failure value keeps what it held.
bool parseUnsigned(const std::string& text, std::uint64_t maximum, std::uint64_t& value)
{
    // strtoull skips leading blanks and accepts a sign, turning "-1" into 18446744073709551615, so
    // the first character has to be a digit.
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return false;
    // strtoull signals overflow through errno but does not clear it on success, so an older error
    // would otherwise be taken for this one.
    errno = 0;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, 10);
    // The end check refuses trailing text: "12x" stops at the x instead of passing as 12.
    if (errno != 0 || *end != '\0' || parsed > maximum)
        return false;
    value = parsed;
    return true;
}

// Checks the syntax only. "1.5" and "nan" pass here and are refused later by the density test in
// validateOptions.
bool parseFraction(const std::string& text, double& value)
{
    // With empty text strtod converts nothing and leaves end on the terminator, which would pass
    // the test below as 0.
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0')
        return false;
    value = parsed;
    return true;
}

} // namespace

// Returns the first problem found, so a struct with several faults reports them one run at a time.
std::string validateOptions(const SingleCellOptions& o)
{
    if (o.cells < 1 || o.cells > kMaxCells)
        return "the cell count must be between 1 and " + std::to_string(kMaxCells);
    if (o.genes < 1 || o.genes > kMaxGenes)
        return "the gene count must be between 1 and " + std::to_string(kMaxGenes);
    // Written as a negated range because every comparison with NaN is false; testing for "<= 0 or
    // >= 1" would let NaN through.
    if (!(o.density > 0.0 && o.density < 1.0))
        return "the density must lie between 0 and 1 (exclusive)";
    if (o.classes < 1 || o.subclassesPerClass < 1 || o.typesPerSubclass < 1)
        return "every level of the cluster hierarchy needs at least one cluster";
    const std::uint64_t types =
        std::uint64_t(o.classes) * o.subclassesPerClass * o.typesPerSubclass;
    if (types > kMaxTypes)
        return "at most " + std::to_string(kMaxTypes) + " cell types are supported";
    if (o.markersPerCluster > kMaxMarkers)
        return "at most " + std::to_string(kMaxMarkers) + " marker genes per cluster";
    // An empty list passes, since the built-in names then apply; only an empty entry inside the
    // list is refused.
    for (const std::string& name : o.classNames)
        if (name.empty())
            return "class names must not be empty";
    if (o.donors < 1 || o.donors > kMaxDonors)
        return "the donor count must be between 1 and " + std::to_string(kMaxDonors);
    // HDF5 reads '/' as a path separator and "." as the current group, so neither could name a
    // single group under the root.
    if (o.groupName.empty() || o.groupName.find('/') != std::string::npos || o.groupName == ".")
        return "the group name must be non-empty and contain no '/'";
    if (o.deflateLevel < 0 || o.deflateLevel > 9)
        return "the deflate level must be between 0 and 9";
    if (o.threads < 0)
        return "the thread count must not be negative";
    return {};
}

// A repeated option overwrites the earlier value. After an error the options hold whatever was
// read up to that point, so look at error and helpRequested before using them.
ParsedArguments parseArguments(const std::vector<std::string>& arguments)
{
    ParsedArguments result;
    SingleCellOptions& o = result.options;
    auto fail = [&result](const std::string& message) {
        result.error = message;
        return result;
    };

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        // Returns at once, so help works without an output path and later words go unread. An
        // error in an earlier word still comes first.
        if (arg == "-h" || arg == "--help") {
            result.helpRequested = true;
            return result;
        }
        // Flags without a value.
        if (arg == "--dense") {
            o.form = MatrixForm::Dense;
            continue;
        }
        if (arg == "--no-gene-names") {
            o.writeGeneNames = false;
            continue;
        }
        if (arg == "--no-gene-anno") {
            o.writeGeneAnnotations = false;
            continue;
        }
        if (arg == "--no-meta") {
            o.writeMetaData = false;
            continue;
        }
        if (arg.empty() || arg[0] != '-') {
            if (!o.outputPath.empty())
                return fail("more than one output path given");
            o.outputPath = arg;
            continue;
        }

        // From here on every option takes a value, known or not: an unknown option as the last
        // word is reported as lacking one.
        if (i + 1 >= arguments.size())
            return fail("option " + arg + " needs a value");
        // Advancing i keeps the loop from reading the value as an option, and lets a value begin
        // with '-', as in "-o -x.h5".
        const std::string& value = arguments[++i];
        std::uint64_t number = 0;
        auto unsignedValue = [&](std::uint64_t maximum) {
            return parseUnsigned(value, maximum, number);
        };
        const std::uint64_t max32 = std::numeric_limits<std::uint32_t>::max();
        const std::string badValue = "invalid value for " + arg + ": " + value;

        const auto count =
            std::find_if(std::begin(kCountOptions), std::end(kCountOptions),
                         [&arg](const CountOption& option) { return arg == option.name; });
        if (count != std::end(kCountOptions)) {
            // The limit makes the cast below lossless: 4294967296 is refused rather than stored as
            // 0.
            if (!unsignedValue(max32))
                return fail(badValue);
            o.*(count->field) = static_cast<std::uint32_t>(number);
        } else if (arg == "-o" || arg == "--output") {
            o.outputPath = value;
        } else if (arg == "--seed") {
            if (!unsignedValue(std::numeric_limits<std::uint64_t>::max()))
                return fail(badValue);
            o.seed = number;
        } else if (arg == "--values") {
            if (value == "data16")
                o.values = ValueStorage::BFloat16;
            else if (value == "data")
                o.values = ValueStorage::Float;
            else if (value == "both")
                o.values = ValueStorage::Both;
            else
                return fail(badValue);
        } else if (arg == "--strings") {
            if (value == "fixed")
                o.strings = StringKind::FixedLength;
            else if (value == "variable")
                o.strings = StringKind::VariableLength;
            else
                return fail(badValue);
        } else if (arg == "--density") {
            if (!parseFraction(value, o.density))
                return fail(badValue);
        } else if (arg == "--group") {
            o.groupName = value;
        } else if (arg == "--deflate") {
            if (!unsignedValue(9))
                return fail(badValue);
            o.deflateLevel = static_cast<int>(number);
        } else if (arg == "--threads") {
            if (!unsignedValue(4096))
                return fail(badValue);
            o.threads = static_cast<int>(number);
        } else {
            return fail("unknown option " + arg);
        }
    }

    if (o.outputPath.empty())
        return fail("no output path given");
    // Runs after the loop because limits can span several options in any order: --classes 200 with
    // --subclasses 100 is too much only as 200 * 100 * 3 = 60000 types.
    const std::string problem = validateOptions(o);
    if (!problem.empty())
        return fail(problem);
    return result;
}

std::string usageText(const std::string& program)
{
    // Source of the defaults printed below. The defaults shown for --values and --strings are
    // literal text and have to be edited along with the header.
    const SingleCellOptions d;
    std::ostringstream out;
    out << "Usage: " << program << " [options] OUTPUT.h5\n"
        << "Writes a synthetic single-cell data set (cells in a class/subclass/type hierarchy,\n"
        << "negative-binomial counts with marker genes, categorical meta-data).\n\n"
        << "  -o, --output PATH     output file (or give it as the only positional argument)\n"
        << "  --cells N             number of cells (" << d.cells << ")\n"
        << "  --genes N             number of genes (" << d.genes << ")\n"
        << "  --seed N              random seed (" << d.seed << ")\n"
        << "  --density F           approximate fraction of non-zero values (" << d.density << ")\n"
        << "  --dense               write one data set per gene under \"column\" instead of the\n"
        << "                        sparse \"indptr\"/\"indices\" form\n"
        << "  --values KIND         sparse values: data16, data or both (data16)\n"
        << "  --strings KIND        fixed (what the viewer reads) or variable (fixed)\n"
        << "  --classes N           classes (" << d.classes << ")\n"
        << "  --subclasses N        subclasses per class (" << d.subclassesPerClass << ")\n"
        << "  --types N             types per subclass (" << d.typesPerSubclass << ")\n"
        << "  --markers N           marker genes per cluster and level (" << d.markersPerCluster
        << ")\n"
        << "  --donors N            donors (" << d.donors << ")\n"
        << "  --group NAME          name of the data group (" << d.groupName << ")\n"
        << "  --deflate N           compression level 0-9 of the matrix (" << d.deflateLevel
        << ")\n"
        << "  --threads N           generator threads, 0 for all (" << d.threads << ")\n"
        << "  --no-gene-names       omit \"gene_names\"\n"
        << "  --no-gene-anno        omit \"gene_anno\"\n"
        << "  --no-meta             omit the \"meta\" group\n"
        << "  -h, --help            show this text\n";
    return out.str();
}

} // namespace scgen

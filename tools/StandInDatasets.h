#pragma once
// Synthetic stand-ins of the viewer's built-in datasets, for machines that cannot download the
// real files: the single-cell HDF5 files beside the executable, and per single-species dataset
// the "presets.txt" (the generator's classes, subclasses and types below a root "Overview") and
// one ".map" embedding per inner preset, in the point order the viewer gives that map. The
// multi-species files carry the meta-data variables of the comparison viewer, their layouts
// included. A catalogue in the viewer's "datasets" format lists every file with its MD5 digest.
#include <cstdint>
#include <string>
#include <vector>

namespace standins {

struct StandInOptions
{
    // Where the viewer executable lives: the HDF5 files go here.
    std::string applicationDirectory;
    // Root of the resource folders ("DemoData", ...) and of the resource list "standins.qrc".
    std::string resourceDirectory;
    // The catalogue file to write; empty skips it.
    std::string cataloguePath;
    // Prefix of the download locations in the catalogue (the file name is appended).
    std::string catalogueBaseUrl = "http://127.0.0.1:8000/";
    // Multiplies every cell count (tests use small stand-ins).
    double scale = 1.0;
    int iterations = 350;
    // Dataset keys to write ("HumanMTG", "Human-Subset", ...); empty writes all.
    std::vector<std::string> only;
};

struct WrittenFile
{
    std::string key;      // the catalogue key: the file name without ".h5"
    std::string fileName; // in the application directory
    std::string md5;      // lower-case hexadecimal
};

// The keys of every stand-in, single-species datasets first.
std::vector<std::string> standInKeys();

// Writes the stand-ins and returns the HDF5 files written. Throws std::runtime_error (or
// std::invalid_argument for unknown keys) when something cannot be written.
std::vector<WrittenFile> writeStandIns(const StandInOptions& options);

// "HumanMTG" -> "DemoData": the resource folder of a single-species key, empty for the others.
std::string resourceFolderOf(const std::string& key);

} // namespace standins

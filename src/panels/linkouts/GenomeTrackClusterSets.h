#pragma once
// The genome browser's track names for the cell-type labels of the multi-species comparison: sets
// of the labels that have a track, and maps that translate a label into its track name or names.
// Built once on first use, read-only afterwards; ordered byte-wise.
#include <map>
#include <set>
#include <string>

struct GenomeTrackClusterSets
{
    using NameSet = std::set<std::string>;
    using NameMap = std::map<std::string, std::string>;
    using NameSetMap = std::map<std::string, NameSet>;

    // Marmoset RNA clusters that have a track of their own.
    NameSet marmosetRnaClusterNames;
    // Marmoset subclasses that have an ATAC track.
    NameSet marmosetAtacSubclassNames;
    // Marmoset methylation tracks of a class.
    NameSetMap marmosetMethylClassTracks;
    // Marmoset methylation tracks of a subclass.
    NameSetMap marmosetMethylSubclassTracks;
    // Human methylation track of a class.
    NameMap humanMethylClassTracks;
    // Human methylation track of a subclass.
    NameMap humanMethylSubclassTracks;
    // Human DNA-methylation clusters that have a track of their own.
    NameSet humanMethylClusterNames;
    // Mouse RNA track of an RNA cluster.
    NameMap mouseRnaClusterTracks;
    // Mouse ATAC tracks of a class or subclass label.
    NameSetMap mouseAtacSubclassTracks;
    // Mouse ATAC track of an RNA cluster.
    NameMap mouseAtacClusterTracks;
    // Mouse methylation tracks of a DNA-methylation cluster.
    NameSetMap mouseMethylClusterTracks;
    // Mouse methylation tracks of a subclass.
    NameSetMap mouseMethylSubclassTracks;
    // Mouse methylation tracks of a class.
    NameSetMap mouseMethylClassTracks;
};

const GenomeTrackClusterSets& genomeTrackClusterSets();

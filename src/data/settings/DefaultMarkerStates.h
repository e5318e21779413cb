#pragma once
// The marker and sample choices that new analyses and the choosers start with, and the
// marker-state file that carries the marker choice from one session to the next.
#include <map>
#include <string>
#include <vector>

struct FileWriteResult;

// File name the marker panel writes into the data folder and the open commands look for beside
// the opened files.
inline constexpr char markerStatesFileName[] = "VLTRN_DefaultMarkers.txt";

struct DefaultMarkerStates
{
    std::vector<bool> markerStates;            // on/off per dimension
    std::map<std::string, bool> sampleChoices; // sample name -> starts selected
    std::map<std::string, std::vector<float>>
        sampleColors; // sample name -> red, green, blue (0..1)
};

// The process-wide defaults, created empty on first use and never destroyed. GUI thread only.
DefaultMarkerStates* defaultMarkerStates();

// Replaces `states` with the whitespace-separated integers of the file (non-zero is on), stopping
// at the first token that is not an integer. False, with `states` untouched, when the file cannot
// be opened.
bool readMarkerStates(std::string path, std::vector<bool>& states);

// Writes every state as "0 " or "1 ", replacing the file only once it is complete. False when the
// file cannot be created or written, with the reason in `written` when given.
bool writeMarkerStates(std::string path, const std::vector<bool>& states,
                       FileWriteResult* written = nullptr);

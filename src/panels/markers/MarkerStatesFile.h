#pragma once
// Where the "Set Default" buttons of the marker choosers write the marker-state file, and the
// shared behaviour of those buttons.
#include <QString>

#include <vector>

class QWidget;

// "VLTRN_DefaultMarkers.txt" in the folder of the per-user setting "dataDefaultFilePath" (the
// home folder when it is empty).
QString defaultMarkerStatesPath();

// Makes `bits` the process-wide default marker choice and writes them to the marker-state file; a
// file that cannot be written is reported in a warning over `parent` (the defaults in memory are
// set all the same).
void storeDefaultMarkerStates(const std::vector<bool>& bits, QWidget* parent);

#pragma once
// The kNN libraries and distance metrics offered to the user, by name.
#include <cstdint>
#include <map>
#include <string>

// "ANNOY" and "FLANN"; HNSW is not offered.
std::map<std::string, int32_t> supportedKnnLibraries();
// The metrics of one library; throws std::out_of_range for an unknown library code.
std::map<std::string, int32_t> supportedDistanceMetrics(int32_t knnLibrary);

#include "data/settings/DefaultMarkerStates.h"

#include <fstream>

DefaultMarkerStates* defaultMarkerStates()
{
    static DefaultMarkerStates* states = new DefaultMarkerStates();
    return states;
}

bool readMarkerStates(std::string path, std::vector<bool>& states)
{
    std::ifstream in(path);
    if (!in.is_open())
        return false;
    states.clear();
    long long value = 0;
    while (in >> value)
        states.push_back(value != 0);
    return true;
}

bool writeMarkerStates(std::string path, const std::vector<bool>& states)
{
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    if (!out.is_open())
        return false;
    for (bool on : states)
        out << (on ? "1 " : "0 ");
    out.close();
    // A full disk shows only here; a truncated file must not count as saved.
    return !out.fail();
}

#pragma once
// The dataset stand-ins the build writes into its bin folder, made present beside the running
// test executable, where the viewer looks for its datasets. Every test of a suite runs as a
// process of its own, in parallel with the others, and they all share that folder: the links
// therefore stay once made, since a test that took its links away again would pull the files
// from under another test still opening them.
#include <QString>
#include <QStringList>

namespace standins {

// The build's folder of stand-ins.
QString folder();
// Links each named stand-in beside the executable unless a file of that name is there already;
// true when all of them are present afterwards (a name the build writes no stand-in for is not).
bool placeBesideExecutable(const QStringList& names);

} // namespace standins

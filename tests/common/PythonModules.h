#pragma once
// Finding a Python interpreter for the peer checks that run a script.
#include <QString>

// The first python3 (on the path, then the system's) that imports `module`; empty when none does.
// The first one on the path may be a private installation without the system's packages.
QString pythonWithModule(const QString& module);

/*
 * Holds the shared defaults and converts marker states to and from plain text; reading and writing
 * work only on the caller's vector, not on those defaults.
 */
#include "data/settings/DefaultMarkerStates.h"

#include "data/util/SafeFileWrite.h"

#include <QByteArray>
#include <QString>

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
    // A file with "1 0 x 1" gives on, off and nothing after the x.
    while (in >> value)
        states.push_back(value != 0);
    return true;
}

bool writeMarkerStates(std::string path, const std::vector<bool>& states, FileWriteResult* written)
{
    QByteArray text;
    // Two bytes per state: five states take 10.
    text.reserve(int(2 * states.size()));
    for (bool on : states)
        text += on ? "1 " : "0 ";
    const FileWriteResult result =
        writeBytesSafely(QString::fromStdString(path), text, WriteMode::Text);
    if (written)
        *written = result;
    return result.ok();
}

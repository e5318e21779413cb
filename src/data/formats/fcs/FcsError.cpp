/*
 * Maps result codes to display texts by using the code as a list index, so the texts must stay in
 * the order of the enumerators.
 */
#include "data/formats/fcs/FcsError.h"

const QStringList& fcsErrorMessages()
{
    static const QStringList messages = {
        QStringLiteral("No Error"),
        QStringLiteral("Error code 1: FCS version 1.0 is not supported."),
        QStringLiteral("Error code 2: Could not find FCS version in header."),
        QStringLiteral("Error code 3: Unknown separator in file header."),
        QStringLiteral("Error code 4: Files differ to much."),
        QStringLiteral("Error code 5: Could not find startbyte for data in short or textheader."),
        QStringLiteral("Unknown Error."),
    };
    return messages;
}

QString fcsErrorMessage(int32_t code)
{
    const QStringList& messages = fcsErrorMessages();
    // FcsUnknownError is the last index, so -1 and 7 both give its text.
    if (code < 0 || code >= messages.size())
        return messages.at(FcsUnknownError);
    return messages.at(code);
}

#pragma once
// Texts built from outside input (URLs, server messages) are shown as they are: a message box
// would render one that looks like HTML as rich text.
#include <QString>
#include <QTextDocument>

inline QString plainMessageText(const QString& text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

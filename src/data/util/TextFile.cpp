#include "data/util/TextFile.h"

#include <QFile>
#include <QTextStream>

#include <iostream>

QString readTextFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::cout << "Error reading file " << path.toStdString() << std::endl;
        return QString();
    }
    QTextStream stream(&file);
    // The pages and resources are UTF-8 whatever the user's locale (a Windows code page would
    // garble them).
    stream.setCodec("UTF-8");
    return stream.readAll();
}

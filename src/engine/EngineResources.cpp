/*
 * Registers the compiled-in shaders and reads their text; each read registers first, so it works
 * without an earlier call to initEngineResources().
 */
#include "EngineResources.h"

#include "ErrorMessageException.h"

#include <QFile>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerEngineResources()
{
    Q_INIT_RESOURCE(tsne_shaders);
}

void initEngineResources()
{
    // A static's initializer runs once even with concurrent callers; the comma operator gives the
    // void call a value to store.
    static const bool registered = (registerEngineResources(), true);
    (void)registered;
}

std::string engineShaderSource(const char* fileName)
{
    initEngineResources();
    QFile file(QStringLiteral(":/shaders/") + QString::fromUtf8(fileName));
    if (!file.open(QIODevice::ReadOnly))
        throw ErrorMessageException(std::string("Shader source not found: ") + fileName);
    return file.readAll().toStdString();
}

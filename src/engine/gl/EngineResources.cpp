/*
 * Reads the GLSL sources compiled into the library and builds shader programs from them;
 * engineShaderSource() registers the resources itself, so buildEngineProgram() works without an
 * earlier call to initEngineResources().
 */
#include "engine/gl/EngineResources.h"

#include "engine/util/ErrorMessageException.h"
#include "engine/gl/ShaderProgram.h"

#include <QFile>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerEngineResources()
{
    Q_INIT_RESOURCE(tsne_shaders);
}

void initEngineResources()
{
    // A local static is initialised once even when several threads arrive together, so later calls
    // register nothing.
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

void buildEngineProgram(ShaderProgram& program,
                        std::initializer_list<std::pair<int32_t, const char*>> stages)
{
    program.create();
    for (const auto& [kind, file] : stages)
        program.attachShader(kind, engineShaderSource(file));
    program.link();
}

#include "FuzzTargets.h"

#include <QFile>
#include <QList>

QString writeInput(const QDir& workspace, const QString& name, const QByteArray& input)
{
    const QString path = workspace.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(input);
    return path;
}

FuzzTarget makeFuzzTarget(const char* name, bool text, const char* extension, uint64_t variants,
                          decltype(FuzzTarget::run) run)
{
    FuzzTarget target;
    target.name = name;
    target.text = text;
    target.extension = extension;
    target.variants = variants;
    target.run = std::move(run);
    return target;
}

std::vector<FuzzTarget> fuzzTargets(const FuzzSetup& setup)
{
    std::vector<FuzzTarget> targets = hdf5FuzzTargets(setup);
    for (auto* group :
         {&csvFuzzTargets, &managerFuzzTargets, &engineFuzzTargets, &panelFuzzTargets})
        for (FuzzTarget& target : (*group)())
            targets.push_back(std::move(target));
    return targets;
}

namespace {

bool isFrame(const QByteArray& line)
{
    const QByteArray trimmed = line.trimmed();
    return trimmed.size() > 1 && trimmed[0] == '#' && trimmed[1] >= '0' && trimmed[1] <= '9';
}

// Frames that never decide: the sanitizer's own, and the standard and Qt libraries, which only
// do what their caller asked.
bool isPassThrough(const QByteArray& frame)
{
    for (const char* part :
         {"libsanitizer", "libasan", "libubsan", "__interceptor_", "__asan_", "/usr/include/c++/",
          "libstdc++", "libQt5", "/qt5/", "libc.so", "libgcc_s"})
        if (frame.contains(part))
            return true;
    return false;
}

bool isProjectFrame(const QByteArray& frame)
{
    for (const char* part : {"/src/data/", "/src/engine/", "/tools/", "veltrano-h5check+"})
        if (frame.contains(part))
            return true;
    return false;
}

// The frame that decides a stack: the first one that is not passed through.
QByteArray decidingFrame(const QList<QByteArray>& stack)
{
    for (const QByteArray& frame : stack)
        if (!isPassThrough(frame))
            return frame;
    return QByteArray();
}

} // namespace

bool reportBlamesProject(const QByteArray& report)
{
    // Undefined behaviour is reported with the source line where it happened.
    for (const QByteArray& line : report.split('\n'))
        if (line.contains("runtime error:") && isProjectFrame(line))
            return true;

    // The report's stacks in order: the faulting access first, then where its memory came from.
    QList<QList<QByteArray>> stacks;
    QList<QByteArray> headings;
    QByteArray heading;
    bool inStack = false;
    for (const QByteArray& line : report.split('\n')) {
        if (isFrame(line)) {
            if (!inStack) {
                stacks.append(QList<QByteArray>());
                headings.append(heading);
            }
            stacks.last().append(line);
            inStack = true;
        } else {
            inStack = false;
            if (!line.trimmed().isEmpty())
                heading = line;
        }
    }
    if (stacks.isEmpty())
        return false;
    if (isProjectFrame(decidingFrame(stacks.first())))
        return true;
    if (!report.contains("WRITE of size"))
        return false;
    for (int s = 1; s < stacks.size(); ++s)
        if (headings[s].contains("allocated by") && isProjectFrame(decidingFrame(stacks[s])))
            return true;
    return false;
}

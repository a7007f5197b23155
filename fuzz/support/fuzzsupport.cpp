/*
 * Sets up the per-process fuzzing environment. The first initialise call creates a temporary
 * directory, on /dev/shm when it is writable, and points HOME and the XDG directories inside it.
 * It also drops non-fatal Qt messages unless FUZZ_VERBOSE is set, and creates the
 * QCoreApplication. path, writeFile and removeRecursively resolve relative paths against that
 * directory, so initialise must run before them. split cuts an input into parts, and processEvents
 * flushes deferred deletes around one pass of the event loop.
 */
#include "fuzzsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

const QByteArray kSeparator = QByteArrayLiteral("\n=====\n");

QTemporaryDir *privateDirectory = nullptr;

// Memory-backed when the machine has it: targets write and sync files for every input.
QString scratchBase()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    return shm.isDir() && shm.isWritable() ? shm.absoluteFilePath() : QDir::tempPath();
}

// Thousands of inputs a second: printing every warning would cost more than the parsing.
void quietMessageHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Only fatal messages are printed, and then the process aborts as Qt would; every other
    // message is dropped.
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        std::abort();
    }
}

void setHome(const QString &home)
{
    const QByteArray base = QFile::encodeName(home);
    qputenv("HOME", base);
    qputenv("XDG_CONFIG_HOME", base + "/.config");
    qputenv("XDG_DATA_HOME", base + "/.local/share");
    qputenv("XDG_CACHE_HOME", base + "/.cache");
    qputenv("XDG_RUNTIME_DIR", base + "/runtime");
    QDir().mkpath(home + QStringLiteral("/runtime"));
}

} // namespace

namespace fuzz {

void initialise(const char *applicationName)
{
    if (QCoreApplication::instance())
        return;
    privateDirectory = new QTemporaryDir(scratchBase() + QStringLiteral("/dock-fuzz-XXXXXX"));
    if (!privateDirectory->isValid())
        std::abort();
    setHome(path(QStringLiteral("home")));
    if (!qEnvironmentVariableIsSet("FUZZ_VERBOSE"))
        qInstallMessageHandler(quietMessageHandler);
    // The argument count and vector are static because QCoreApplication keeps referring to them
    // for as long as it lives; snprintf cuts the name to 63 characters.
    static int argc = 1;
    static char name[64];
    std::snprintf(name, sizeof name, "%s", applicationName);
    static char *argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(applicationName));
    // The directory goes when the process ends normally.
    std::atexit([] { delete privateDirectory; });
}

QString path(const QString &relative)
{
    return QDir::isAbsolutePath(relative) ? relative : privateDirectory->filePath(relative);
}

void writeFile(const QString &relative, const QByteArray &content)
{
    const QString absolute = path(relative);
    QDir().mkpath(QFileInfo(absolute).absolutePath());
    QFile file(absolute);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content) != content.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(absolute));
        std::abort();
    }
}

void removeRecursively(const QString &relative)
{
    QDir(path(relative)).removeRecursively();
}

QList<QByteArray> split(const uint8_t *data, size_t size, int count)
{
    QByteArrayView rest(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<QByteArray> parts;
    // Example: with count 3 and the input "a\n=====\nb", the loop takes "a" and finds no further
    // separator. "b" is then appended and one empty part pads the list, giving ["a", "b", ""].
    while (parts.size() < count - 1) {
        const qsizetype at = rest.indexOf(kSeparator);
        if (at < 0)
            break;
        parts.append(rest.first(at).toByteArray());
        rest = rest.sliced(at + kSeparator.size());
    }
    parts.append(rest.toByteArray());
    while (parts.size() < count)
        parts.append(QByteArray());
    return parts;
}

void processEvents()
{
    // Deferred deletes run both before and after the pass. This destroys objects released by
    // earlier work as well as those released by events handled in this pass, all within this call.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace fuzz

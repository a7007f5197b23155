#include "processfinder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>

#include <algorithm>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The kernel keeps this many characters of a program's name in comm.
constexpr qsizetype kCommLength = 15;
constexpr qsizetype kReadChunk = 4096;

bool isDirectory(const QByteArray &directory, const dirent *entry)
{
    if (entry->d_type == DT_DIR)
        return true;
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK)
        return false;
    struct stat status;
    const QByteArray path = directory + '/' + entry->d_name;
    return ::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isProcessId(QByteArrayView name)
{
    bool ok = false;
    (void)name.toInt(&ok, 10);
    return ok;
}

// The names of the process directories, in the listing's order (by name).
std::vector<QByteArray> processDirectories(const QByteArray &procPath)
{
    std::vector<QByteArray> names;
    DIR *directory = ::opendir(procPath.constData());
    if (!directory)
        return names;
    while (const dirent *entry = ::readdir(directory)) {
        const QByteArrayView name(entry->d_name);
        if (isProcessId(name) && isDirectory(procPath, entry))
            names.emplace_back(name.toByteArray());
    }
    ::closedir(directory);
    std::sort(names.begin(), names.end());
    return names;
}

// Reads the file until stopAtZero finds a zero byte, or to its end; nothing when it does not
// open.
std::optional<QByteArray> readProcFile(const QByteArray &path, bool stopAtZero)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray content;
    char buffer[kReadChunk];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        const QByteArrayView chunk(buffer, got);
        const qsizetype zero = stopAtZero ? chunk.indexOf('\0') : -1;
        if (zero >= 0) {
            content.append(chunk.first(zero));
            break;
        }
        content.append(chunk);
    }
    ::close(fd);
    return content;
}

QString fileNameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// A name to look for, with its UTF-8 bytes when they decode back to it: then a file whose bytes
// do not hold them cannot decode to the name, and needs no decoding.
class SoughtName
{
public:
    explicit SoughtName(const QString &name)
        : m_name(name)
        , m_bytes(name.toUtf8())
        , m_byteCheck(QString::fromUtf8(m_bytes) == name)
    {}

    const QString &name() const { return m_name; }
    bool mayBeIn(const QByteArray &content) const
    {
        return !m_byteCheck || content.contains(m_bytes);
    }

private:
    QString m_name;
    QByteArray m_bytes;
    bool m_byteCheck;
};

} // namespace

ProcessFinder::ProcessFinder(const QString &root)
    : m_root(root)
{}

std::optional<ProcessFinder::MatchedBy> ProcessFinder::find(const QString &programName) const
{
    if (programName.isEmpty())
        return std::nullopt;
    const SoughtName target(programName);
    // The short name is a prefix of the target, so it is in every comm that may match.
    const SoughtName shortName(programName.left(kCommLength));
    const QByteArray procPath = QFile::encodeName(m_root.path(QStringLiteral("/proc")));
    for (const QByteArray &process : processDirectories(procPath)) {
        const QByteArray processPath = procPath + '/' + process;
        const std::optional<QByteArray> cmdline = readProcFile(processPath + "/cmdline", true);
        if (cmdline && target.mayBeIn(*cmdline)) {
            const QString program = QString::fromUtf8(*cmdline).trimmed();
            if (!program.isEmpty() && fileNameOf(program) == target.name())
                return MatchedBy::Cmdline;
        }
        const std::optional<QByteArray> comm = readProcFile(processPath + "/comm", false);
        if (comm && shortName.mayBeIn(*comm)) {
            const QString name = QString::fromUtf8(*comm).trimmed();
            if (name == shortName.name() || name == target.name())
                return MatchedBy::Comm;
        }
    }
    return std::nullopt;
}

/*
 * Implements the per-test directory tree: paths join a relative part onto the QTemporaryDir root,
 * and writes create parent directories as needed. Every environment change goes through setEnv,
 * which records a variable's original state the first time it is touched, so the destructor can
 * put every touched variable back.
 */
#include "fixturetree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

FixtureTree::FixtureTree() = default;

// Restores each touched variable: a variable set before gets its old value back, even an empty
// one, and one that was unset is unset again.
FixtureTree::~FixtureTree()
{
    for (auto it = m_wasSet.cbegin(); it != m_wasSet.cend(); ++it) {
        if (it.value())
            qputenv(it.key().constData(), m_savedEnv.value(it.key()));
        else
            qunsetenv(it.key().constData());
    }
}

bool FixtureTree::isValid() const
{
    return m_dir.isValid();
}

QString FixtureTree::root() const
{
    return m_dir.path();
}

QString FixtureTree::path(const QString &relative) const
{
    // An empty relative path gives the root itself, with no trailing slash.
    return relative.isEmpty() ? root() : root() + QLatin1Char('/') + relative;
}

bool FixtureTree::makeDir(const QString &relative) const
{
    return QDir().mkpath(path(relative));
}

bool FixtureTree::writeFile(const QString &relative, const QByteArray &content) const
{
    const QString file = path(relative);
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return out.write(content) == content.size();
}

bool FixtureTree::makeSymlink(const QString &target, const QString &relative) const
{
    const QString link = path(relative);
    // The mkpath result is ignored; QFile::link fails if the link already exists.
    QDir().mkpath(QFileInfo(link).absolutePath());
    return QFile::link(target, link);
}

void FixtureTree::useAsHome()
{
    makeDir(QStringLiteral("home/.config"));
    makeDir(QStringLiteral("home/.local/share"));
    makeDir(QStringLiteral("home/.cache"));
    setEnv("HOME", path(QStringLiteral("home")).toLocal8Bit());
    setEnv("XDG_CONFIG_HOME", path(QStringLiteral("home/.config")).toLocal8Bit());
    setEnv("XDG_DATA_HOME", path(QStringLiteral("home/.local/share")).toLocal8Bit());
    setEnv("XDG_CACHE_HOME", path(QStringLiteral("home/.cache")).toLocal8Bit());
}

QString FixtureTree::addProgram(const QString &name, const QByteArray &script)
{
    const QString program = path(QStringLiteral("bin/") + name);
    // Returns an empty string when the script cannot be written.
    if (!writeFile(QStringLiteral("bin/") + name, script))
        return QString();
    // Mode 0755: everyone may run the program, only the owner may write it.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                       QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                       QFile::ExeOther);
    // bin is put first on PATH only once, however many programs are added.
    if (!m_binOnPath) {
        setEnv("PATH", path(QStringLiteral("bin")).toLocal8Bit() + ':' + qgetenv("PATH"));
        m_binOnPath = true;
    }
    return program;
}

void FixtureTree::setEnv(const char *name, const QByteArray &value)
{
    const QByteArray key(name);
    // Only the first call records the original state, so later calls still restore the value from
    // before the fixture.
    if (!m_wasSet.contains(key)) {
        m_wasSet.insert(key, qEnvironmentVariableIsSet(name));
        m_savedEnv.insert(key, qgetenv(name));
    }
    if (value.isEmpty())
        qunsetenv(name);
    else
        qputenv(name, value);
}

#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTemporaryDir>

// A temporary directory tree for one test: files written on demand, HOME and the XDG
// directories pointed into it, stand-in programs put first on PATH. Every environment variable
// it changes is restored when it goes.
class FixtureTree
{
public:
    FixtureTree();
    ~FixtureTree();
    FixtureTree(const FixtureTree &) = delete;
    FixtureTree &operator=(const FixtureTree &) = delete;

    bool isValid() const;
    QString root() const;
    // Absolute path of a path relative to the root ("proc/stat", "sys/class/net").
    QString path(const QString &relative) const;

    bool makeDir(const QString &relative) const;
    // Writes the file, creating its parent directories; false when that fails.
    bool writeFile(const QString &relative, const QByteArray &content) const;
    bool makeSymlink(const QString &target, const QString &relative) const;

    // HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME under "home/" of the tree.
    void useAsHome();

    // Writes an executable "bin/<name>" with the given script text and puts "bin" first on
    // PATH. Returns the program's path.
    QString addProgram(const QString &name, const QByteArray &script);

    // Sets or unsets a variable until the fixture goes (an empty value unsets).
    void setEnv(const char *name, const QByteArray &value);

private:
    QTemporaryDir m_dir;
    QHash<QByteArray, QByteArray> m_savedEnv;
    QHash<QByteArray, bool> m_wasSet;
    bool m_binOnPath = false;
};

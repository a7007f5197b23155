#pragma once

#include <QColor>
#include <QObject>
#include <QString>

// Files in the test's own HOME (a temporary one under run-test.sh), written from QML: lyrics
// beside the music, a cover image; and the build tree's folder for screenshots.
class HomeFixture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString home READ home CONSTANT)

public:
    explicit HomeFixture(QObject *parent = nullptr);

    QString home() const;

    // Both return the file's absolute path, or an empty string when it cannot be written.
    Q_INVOKABLE QString writeText(const QString &relative, const QString &text) const;
    Q_INVOKABLE QString writeCover(const QString &relative, const QColor &color) const;
    Q_INVOKABLE bool remove(const QString &relative) const;
    // Where a screenshot for review goes: <build>/screenshots/tunebead/<name>, outside HOME.
    Q_INVOKABLE QString screenshotPath(const QString &name) const;
};

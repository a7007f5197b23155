#pragma once

#include <QProcess>
#include <QString>

// Debian's mpv with its MPRIS script, playing a tagged tone on the test's session bus until the
// test ends.
class MpvPlayer
{
public:
    static const QString kTitle;

    MpvPlayer();
    ~MpvPlayer();
    MpvPlayer(const MpvPlayer &) = delete;
    MpvPlayer &operator=(const MpvPlayer &) = delete;

    // Writes the track into dir and starts playing it; waits until mpv owns its bus name.
    // False with errorString() set when a part is missing or mpv does not appear.
    bool start(const QString &dir);
    QString errorString() const;

private:
    bool writeTrack(const QString &path);
    bool waitForBusName();

    QProcess m_mpv;
    QString m_error;
};

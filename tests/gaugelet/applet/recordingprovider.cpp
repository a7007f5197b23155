/*
 * Logs each control call and setter as one text entry in calls. The frame queries answer fixed
 * values: one frame, frame 0, and a file URL named after the id.
 */
#include "recordingprovider.h"

RecordingProvider::RecordingProvider(const QString &id, QObject *parent)
    : AnimationProvider(parent)
    , m_id(id)
{}

// Only start and stop change m_running; pause and resume just log.
void RecordingProvider::start()
{
    m_running = true;
    calls << QStringLiteral("start");
}

void RecordingProvider::stop()
{
    m_running = false;
    calls << QStringLiteral("stop");
}

void RecordingProvider::pause()
{
    calls << QStringLiteral("pause");
}

void RecordingProvider::resume()
{
    calls << QStringLiteral("resume");
}

void RecordingProvider::reset()
{
    calls << QStringLiteral("reset");
}

QString RecordingProvider::animationId() const
{
    return m_id;
}

QString RecordingProvider::displayName() const
{
    return m_id;
}

QString RecordingProvider::animationType() const
{
    return QStringLiteral("recording");
}

int RecordingProvider::currentFrame() const
{
    return 0;
}

int RecordingProvider::totalFrames() const
{
    return 1;
}

bool RecordingProvider::isRunning() const
{
    return m_running;
}

QUrl RecordingProvider::currentFrameUrl() const
{
    return QUrl(QStringLiteral("file:///frames/") + m_id + QStringLiteral(".svg"));
}

void RecordingProvider::updateData(double value)
{
    // arg prints the double in its shortest form, so 50.0 logs as 'updateData 50'.
    calls << QStringLiteral("updateData %1").arg(value);
}

void RecordingProvider::setSpeedInverted(bool inverted)
{
    calls << QStringLiteral("setSpeedInverted %1")
                 .arg(inverted ? QLatin1String("true") : QLatin1String("false"));
}

void RecordingProvider::setIdleThreshold(double threshold)
{
    calls << QStringLiteral("setIdleThreshold %1").arg(threshold);
}

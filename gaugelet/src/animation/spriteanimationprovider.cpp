/*
 * Turns a load percentage into a flip-book. Frame URLs are built once from the package directory
 * and a naming pattern. A timer then steps through the active frames at an interval that shrinks
 * as the load rises. While the load is at or below the idle threshold and speed is not inverted,
 * the first idle frame is shown and ticks keep the frame at 0. updateData and every tick recompute
 * the interval, and frame changes are announced through frameUpdated.
 */
#include "animation/spriteanimationprovider.h"

#include <QDebug>
#include <QTimer>
#include <QtMath>

namespace {

// Timer bounds; 50 ms limits the animation to 20 frames per second.
constexpr int MinIntervalMs = 50;
constexpr int MaxIntervalMs = 5000;

// Load in percent: above 100 is 100, anything not above 0 (NaN too) is 0.
double clampedLoad(double value)
{
    if (value > 100.0)
        return 100.0;
    if (!(value > 0.0))
        return 0.0;
    return value;
}

int cappedFrameCount(const QString &id, const char *kind, int count)
{
    if (count <= SpriteAnimationProvider::MaxFrameCount)
        return count;
    qWarning() << "[SpriteAnimation]" << id << kind << "frame count" << count << "capped to"
               << SpriteAnimationProvider::MaxFrameCount;
    return SpriteAnimationProvider::MaxFrameCount;
}

// A scheme-less URL whose path is exactly the file path, so '#', '?' and '%' in a directory
// name stay part of the path instead of starting a fragment or a query.
QUrl frameUrl(const QString &path)
{
    QUrl url;
    url.setPath(path, QUrl::DecodedMode);
    return url;
}

} // namespace

SpriteAnimationProvider::SpriteAnimationProvider(QObject *parent)
    : AnimationProvider(parent)
    , m_frameTimer(new QTimer(this))
{
    connect(m_frameTimer, &QTimer::timeout, this, &SpriteAnimationProvider::onTimerTick);
}

SpriteAnimationProvider::~SpriteAnimationProvider()
{
    // Stops the timer and resets the frame before the object is torn down.
    stop();
}

void SpriteAnimationProvider::configure(const QString &id, const QString &displayName,
                                        const QString &packageDir, int activeFrameCount,
                                        int idleFrameCount, const QString &framePrefix,
                                        const QString &frameSuffix)
{
    m_id = id;
    m_displayName = displayName;
    m_packageDir = packageDir;
    // Counts above MaxFrameCount are capped with a warning. Negative counts pass and yield no
    // frames.
    m_activeFrameCount = cappedFrameCount(id, "active", activeFrameCount);
    m_idleFrameCount = cappedFrameCount(id, "idle", idleFrameCount);
    m_framePrefix = framePrefix;
    m_frameSuffix = frameSuffix;
    // Only URLs are built; the files are not checked for existence.
    loadSprites();
}

void SpriteAnimationProvider::start()
{
    if (m_running)
        return;
    // Every start begins from the first frame.
    m_currentFrame = 0;
    m_running = true;
    m_paused = false;
    const int interval = calculateInterval();
    if (interval > 0)
        m_frameTimer->start(interval);
    Q_EMIT isRunningChanged();
    Q_EMIT currentFrameChanged();
}

void SpriteAnimationProvider::stop()
{
    if (!m_running)
        return;
    m_running = false;
    m_paused = false;
    m_frameTimer->stop();
    m_currentFrame = 0;
    Q_EMIT isRunningChanged();
    Q_EMIT currentFrameChanged();
}

void SpriteAnimationProvider::pause()
{
    if (!m_running || m_paused)
        return;
    m_paused = true;
    // The frame index is kept, so resume continues from the same picture.
    m_frameTimer->stop();
}

void SpriteAnimationProvider::resume()
{
    if (!m_running || !m_paused)
        return;
    m_paused = false;
    const int interval = calculateInterval();
    // The interval is recomputed, since the load may have changed while paused.
    if (interval >= 1)
        m_frameTimer->start(interval);
}

void SpriteAnimationProvider::reset()
{
    stop();
    // Unlike stop, this also forgets the load, so the idle picture shows until the next
    // updateData. No signal is emitted for the load change.
    m_loadValue = 0.0;
    m_currentFrame = 0;
}

QString SpriteAnimationProvider::animationId() const
{
    return m_id;
}

QString SpriteAnimationProvider::displayName() const
{
    return m_displayName;
}

QString SpriteAnimationProvider::animationType() const
{
    return QStringLiteral("sprite");
}

int SpriteAnimationProvider::currentFrame() const
{
    return m_currentFrame;
}

int SpriteAnimationProvider::totalFrames() const
{
    return int(m_activeFrames.size());
}

bool SpriteAnimationProvider::isRunning() const
{
    return m_running;
}

QUrl SpriteAnimationProvider::currentFrameUrl() const
{
    if (!isActive())
        return m_idleFrames.isEmpty() ? QUrl() : m_idleFrames.constFirst();
    if (m_activeFrames.isEmpty())
        return QUrl();
    // Bounded so an index left from an earlier configure with more frames cannot read past the
    // list.
    return m_activeFrames.at(qBound(0, m_currentFrame, int(m_activeFrames.size()) - 1));
}

void SpriteAnimationProvider::updateData(double value)
{
    // Compares against the raw value before clamping. For example, after a stored 100,
    // updateData(150) is not equal, clamps to 100 again and emits once more.
    if (qFuzzyCompare(value, m_loadValue))
        return;
    m_loadValue = clampedLoad(value);
    // A paused animation picks up the new load on resume instead.
    if (m_running && !m_paused)
        applyInterval();
    Q_EMIT frameUpdated(currentFrameUrl());
}

void SpriteAnimationProvider::setSpeedInverted(bool inverted)
{
    m_speedInverted = inverted;
}

void SpriteAnimationProvider::setIdleThreshold(double threshold)
{
    m_idleThreshold = threshold;
    // Only while running, because a new threshold can switch between the idle and active pictures.
    if (m_running)
        Q_EMIT frameUpdated(currentFrameUrl());
}

void SpriteAnimationProvider::loadSprites()
{
    m_activeFrames = frameUrls(m_packageDir + QStringLiteral("/active"), m_activeFrameCount);
    m_idleFrames = frameUrls(m_packageDir + QStringLiteral("/idle"), m_idleFrameCount);
    qDebug() << "[SpriteAnimation]" << m_id << "loaded" << m_activeFrames.size() << "active +"
             << m_idleFrames.size() << "idle frames";
}

QList<QUrl> SpriteAnimationProvider::frameUrls(const QString &directory, int count) const
{
    QList<QUrl> urls;
    if (count <= 0)
        return urls;
    urls.reserve(count);
    for (int index = 0; index < count; ++index) {
        // One multi-argument arg(), so a '%' in the prefix is never substituted again.
        const QString file =
            QStringLiteral("/%1%2%3").arg(m_framePrefix, QString::number(index), m_frameSuffix);
        urls.append(frameUrl(directory + file));
    }
    return urls;
}

bool SpriteAnimationProvider::isActive() const
{
    // Inverted speed always counts as active, whatever the load.
    return m_speedInverted || m_loadValue > m_idleThreshold;
}

int SpriteAnimationProvider::calculateInterval() const
{
    // When inverted, a load of 20% is timed as 80%.
    const double load = m_speedInverted ? 100.0 - m_loadValue : m_loadValue;
    // An empty frame list divides by 1, not 0.
    const int frames = m_activeFrames.isEmpty() ? 1 : int(m_activeFrames.size());
    // One pass through the frames lasts about 2.56 s at no load and 0.19 s at full load.
    const double raw = (25.0 / qSqrt(load + 30.0) - 2.0) * 1000.0 / frames;
    if (raw > MaxIntervalMs)
        return MaxIntervalMs;
    if (raw > MinIntervalMs)
        return int(raw);
    return MinIntervalMs;
}

int SpriteAnimationProvider::getNextFrameIndex()
{
    // Idle or frameless providers stay on frame 0, so activation always begins at the first active
    // frame.
    if (!isActive() || m_activeFrames.isEmpty())
        return 0;
    return (m_currentFrame + 1) % int(m_activeFrames.size());
}

void SpriteAnimationProvider::applyInterval()
{
    const int interval = calculateInterval();
    // Skipped when unchanged, so the timer is not touched on every tick.
    if (interval > 0 && interval != m_frameTimer->interval())
        m_frameTimer->setInterval(interval);
}

void SpriteAnimationProvider::onTimerTick()
{
    // The frame advances before its URL is read; the interval is refreshed afterwards so the next
    // tick follows the current load.
    m_currentFrame = getNextFrameIndex();
    const QUrl url = currentFrameUrl();
    Q_EMIT currentFrameChanged();
    Q_EMIT frameUpdated(url);
    applyInterval();
}

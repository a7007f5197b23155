/*
 * Finds animation packages in a directory, builds a sprite provider from each package's
 * animation.json and keeps the providers by id, with one of them current. scanDirectory walks the
 * subdirectories in case-insensitive name order. For each one, readMetadata parses the description
 * and loadPackage configures a provider and hands it to registerAnimation, which owns it from then
 * on. Load values reach only the current provider, while speed and idle settings reach all of
 * them. Switching the current provider stops the previous one first.
 */
#include "animation/animationregistry.h"

#include "animation/spriteanimationprovider.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {

// Used when a description omits activeFrames or gives a value that is not a whole number.
constexpr int DefaultActiveFrames = 5;
constexpr int DefaultIdleFrames = 1;

QString stringOf(const QJsonObject &object, const QString &key, const QString &fallback)
{
    return object.value(key).toString(fallback);
}

// A whole JSON number, bounded to the int range; anything else (a string, 2.5) is the fallback.
int frameCountOf(const QJsonObject &object, const QString &key, int fallback)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    // NaN, infinities, and fractions such as 2.5 fall back to the default. A negative whole number
    // passes, and the provider then builds no frames for it.
    if (!std::isfinite(number) || std::trunc(number) != number)
        return fallback;
    constexpr double intMin = std::numeric_limits<int>::min();
    constexpr double intMax = std::numeric_limits<int>::max();
    // The value is bounded as a double before converting, because an out-of-range double-to-int
    // cast is undefined. For example, 1e12 becomes 2147483647, which the provider later caps to
    // MaxFrameCount.
    return int(qBound(intMin, number, intMax));
}

} // namespace

AnimationRegistry::AnimationRegistry(QObject *parent)
    : QObject(parent)
{}

AnimationRegistry::~AnimationRegistry()
{
    // Runs while the providers are still whole, so the running one's timer halts before deletion.
    // Each deleted child also leaves the registry's child list, so QObject's own cleanup does not
    // delete it twice.
    stopCurrent();
    for (AnimationProvider *provider : std::as_const(m_providers))
        delete provider;
    m_providers.clear();
    m_ids.clear();
}

void AnimationRegistry::scanDirectory(const QString &path)
{
    const QDir directory(path);
    if (!directory.exists()) {
        qWarning() << "[AnimationRegistry] Directory not found:" << path;
        return;
    }
    const QFileInfoList packages =
        directory.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &package : packages)
        loadPackage(package);
    // Only selects when nothing is current yet, so a later scan keeps the user's choice.
    if (!m_ids.isEmpty() && m_currentIndex < 0)
        setCurrentIndex(0);
    // Emitted even when the scan found nothing new.
    Q_EMIT animationsChanged();
}

bool AnimationRegistry::registerAnimation(AnimationProvider *provider)
{
    if (!provider)
        return false;
    const QString id = provider->animationId();
    // Registering a held provider again must not destroy the one the map points to.
    if (m_providers.value(id) == provider)
        return true;
    // Because scans go in name order, the first directory claiming an id wins and later ones are
    // dropped.
    if (m_providers.contains(id)) {
        qWarning() << "[AnimationRegistry] Duplicate animation id:" << id;
        delete provider;
        return false;
    }
    // Owned through the parent chain too, so an earlier parent cannot delete it under us.
    provider->setParent(this);
    m_providers.insert(id, provider);
    // m_ids keeps registration order while the map sorts by id; indices always refer to m_ids.
    m_ids.append(id);
    return true;
}

QStringList AnimationRegistry::animationIds() const
{
    return m_ids;
}

int AnimationRegistry::currentIndex() const
{
    return m_currentIndex;
}

int AnimationRegistry::animationCount() const
{
    return int(m_providers.size());
}

AnimationProvider *AnimationRegistry::animation(const QString &id) const
{
    return m_providers.value(id, nullptr);
}

AnimationProvider *AnimationRegistry::currentAnimation() const
{
    // Covers the initial -1, before any scan or selection.
    if (m_currentIndex < 0 || m_currentIndex >= m_ids.size())
        return nullptr;
    return animation(m_ids.at(m_currentIndex));
}

void AnimationRegistry::selectAnimation(const QString &id)
{
    const qsizetype index = m_ids.indexOf(id);
    // Unknown ids are ignored silently.
    if (index >= 0)
        setCurrentIndex(int(index));
}

QString AnimationRegistry::currentAnimationId() const
{
    const AnimationProvider *current = currentAnimation();
    return current ? current->animationId() : QString();
}

QString AnimationRegistry::currentDisplayName() const
{
    const AnimationProvider *current = currentAnimation();
    return current ? current->displayName() : QString();
}

QUrl AnimationRegistry::currentFrameUrl() const
{
    const AnimationProvider *current = currentAnimation();
    return current ? current->currentFrameUrl() : QUrl();
}

void AnimationRegistry::setCurrentIndex(int index)
{
    // Out-of-range and unchanged indices emit nothing.
    if (index < 0 || index >= m_ids.size() || index == m_currentIndex)
        return;
    // stopCurrent looks up the provider through the old index, so it must run before the index
    // changes. The new provider is not started here.
    stopCurrent();
    m_currentIndex = index;
    Q_EMIT currentIndexChanged(index);
    Q_EMIT currentAnimationChanged(currentAnimation());
}

void AnimationRegistry::stopCurrent()
{
    AnimationProvider *current = currentAnimation();
    if (current && current->isRunning())
        current->stop();
}

void AnimationRegistry::updateData(double value)
{
    // Only the current provider sees loads; the others keep their last value until selected.
    if (AnimationProvider *current = currentAnimation())
        current->updateData(value);
}

void AnimationRegistry::setSpeedInverted(bool inverted)
{
    // Every provider is updated, so a later switch finds the new one already configured.
    for (AnimationProvider *provider : std::as_const(m_providers))
        provider->setSpeedInverted(inverted);
}

void AnimationRegistry::setIdleThreshold(double threshold)
{
    for (AnimationProvider *provider : std::as_const(m_providers))
        provider->setIdleThreshold(threshold);
}

void AnimationRegistry::loadPackage(const QFileInfo &packageDir)
{
    const std::optional<QJsonObject> metadata = readMetadata(packageDir);
    if (!metadata)
        return;
    const QString packagePath = packageDir.absoluteFilePath();
    const QString type = metadata->value(QStringLiteral("type")).toString();
    // A missing type reads as an empty string and is refused like any other non-sprite type.
    if (type != QStringLiteral("sprite")) {
        qWarning() << "[AnimationRegistry] Unknown animation type:" << type << "in"
                   << packagePath + QStringLiteral("/animation.json");
        return;
    }

    // Parented at once. If registerAnimation finds a duplicate id, it deletes the provider, which
    // also drops the connection made below.
    auto *provider = new SpriteAnimationProvider(this);
    provider->setMetadata(*metadata);
    const QString name = packageDir.fileName();
    // A non-string or missing id or name falls back to the directory name. For example, a package
    // directory "fan" without an id registers as "fan".
    const QString id = stringOf(*metadata, QStringLiteral("id"), name);
    const QString displayName = stringOf(*metadata, QStringLiteral("name"), name);
    // configure builds all frame URLs right away, so the frame counts must be known at this point.
    provider->configure(
        id, displayName, packagePath,
        frameCountOf(*metadata, QStringLiteral("activeFrames"), DefaultActiveFrames),
        frameCountOf(*metadata, QStringLiteral("idleFrames"), DefaultIdleFrames),
        stringOf(*metadata, QStringLiteral("framePrefix"), QStringLiteral("sprite-")),
        stringOf(*metadata, QStringLiteral("frameSuffix"), QStringLiteral("-symbolic.svg")));
    connect(provider, &AnimationProvider::frameUpdated, this, &AnimationRegistry::frameUpdated);

    if (registerAnimation(provider)) {
        qDebug() << "[AnimationRegistry] Registered sprite animation:" << id << displayName;
    }
}

std::optional<QJsonObject> AnimationRegistry::readMetadata(const QFileInfo &packageDir) const
{
    const QString path = packageDir.absoluteFilePath() + QStringLiteral("/animation.json");
    const QFileInfo info(path);
    QFile file(path);
    // Only regular files are opened: a FIFO named like the description would block the scan.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        qDebug().nospace() << "[AnimationRegistry] No metadata for: " << packageDir.fileName()
                           << ", skipping";
        return std::nullopt;
    }
    const QJsonDocument document =
        file.size() <= MaxMetadataSize ? QJsonDocument::fromJson(file.readAll()) : QJsonDocument();
    file.close();
    if (!document.isObject()) {
        qWarning() << "[AnimationRegistry] Invalid metadata in:" << path;
        return std::nullopt;
    }
    return document.object();
}

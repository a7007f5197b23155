#pragma once

#include "animation/animationprovider.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QFileInfo;

// The animations found in package directories, by id in registration order, one of them
// current. Frame URLs of every provider are passed on through frameUpdated.
class AnimationRegistry : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList animationIds READ animationIds NOTIFY animationsChanged)
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(
        AnimationProvider *currentAnimation READ currentAnimation NOTIFY currentAnimationChanged)

public:
    // Larger "animation.json" files are not read; a description is a few hundred bytes.
    static constexpr qint64 MaxMetadataSize = 1024 * 1024;

    explicit AnimationRegistry(QObject *parent = nullptr);
    ~AnimationRegistry() override;

    void scanDirectory(const QString &path);
    // Takes ownership and becomes the parent; a provider whose id another provider holds is
    // destroyed and false returned.
    bool registerAnimation(AnimationProvider *provider);

    QStringList animationIds() const;
    int currentIndex() const;
    int animationCount() const;
    AnimationProvider *animation(const QString &id) const;
    AnimationProvider *currentAnimation() const;

    Q_INVOKABLE void selectAnimation(const QString &id);
    Q_INVOKABLE QString currentAnimationId() const;
    Q_INVOKABLE QString currentDisplayName() const;
    Q_INVOKABLE QUrl currentFrameUrl() const;

    void setCurrentIndex(int index);
    void stopCurrent();
    void updateData(double value);
    void setSpeedInverted(bool inverted);
    void setIdleThreshold(double threshold);

Q_SIGNALS:
    void animationsChanged();
    void currentIndexChanged(int index);
    void currentAnimationChanged(AnimationProvider *animation);
    void frameUpdated(const QUrl &frameUrl);

private:
    void loadPackage(const QFileInfo &packageDir);
    std::optional<QJsonObject> readMetadata(const QFileInfo &packageDir) const;

    QMap<QString, AnimationProvider *> m_providers;
    QStringList m_ids;
    int m_currentIndex = -1;
};

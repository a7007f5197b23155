/*
 * The abstract interface through which the registry and the pill drive an animation. start, stop,
 * pause and resume control it, and updateData feeds it a load value. Each shown frame is announced
 * through frameUpdated together with its URL. Subclasses implement every slot except metadata,
 * which returns the description stored by setMetadata.
 */
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

// A frame animation driven by a load value in percent; the pill shows its frame URLs.
class AnimationProvider : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString animationId READ animationId CONSTANT)
    Q_PROPERTY(QString displayName READ displayName CONSTANT)
    Q_PROPERTY(QString animationType READ animationType CONSTANT)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(int currentFrame READ currentFrame NOTIFY currentFrameChanged)
    Q_PROPERTY(int totalFrames READ totalFrames CONSTANT)
    Q_PROPERTY(QUrl currentFrameUrl READ currentFrameUrl NOTIFY frameUpdated)

public:
    explicit AnimationProvider(QObject *parent = nullptr);

    // The package description the provider was made from, set once by whoever creates it.
    void setMetadata(const QJsonObject &metadata);

Q_SIGNALS:
    void currentFrameChanged();
    void isRunningChanged();
    // Carries the URL so listeners need not call back into currentFrameUrl; the registry forwards
    // it unchanged through its own frameUpdated.
    void frameUpdated(const QUrl &frameUrl);

public Q_SLOTS:
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void reset() = 0;
    virtual QString animationId() const = 0;
    virtual QString displayName() const = 0;
    virtual QString animationType() const = 0;
    virtual int currentFrame() const = 0;
    virtual int totalFrames() const = 0;
    virtual bool isRunning() const = 0;
    virtual QUrl currentFrameUrl() const = 0;
    // Takes a load in percent; the subclass decides how it is clamped and how the frame timing
    // follows it.
    virtual void updateData(double value) = 0;
    virtual void setSpeedInverted(bool inverted) = 0;
    virtual void setIdleThreshold(double threshold) = 0;
    // Unlike the other slots this one has a body, so a subclass need not override it.
    virtual QJsonObject metadata() const;

private:
    QJsonObject m_metadata;
};

#pragma once

#include "animation/animationprovider.h"

#include <QList>
#include <QString>
#include <QUrl>

class QTimer;

// A flip-book of image files: the idle picture while the load is at or below the idle
// threshold, otherwise a cycle of active frames that turns faster as the load grows.
class SpriteAnimationProvider : public AnimationProvider
{
    Q_OBJECT

public:
    // Frame counts above this are cut down to it: a package must not make us build a list of
    // a billion URLs.
    static constexpr int MaxFrameCount = 1000;

    explicit SpriteAnimationProvider(QObject *parent = nullptr);
    ~SpriteAnimationProvider() override;

    void configure(const QString &id, const QString &displayName, const QString &packageDir,
                   int activeFrameCount, int idleFrameCount, const QString &framePrefix,
                   const QString &frameSuffix);

    void start() override;
    void stop() override;
    void pause() override;
    void resume() override;
    void reset() override;
    QString animationId() const override;
    QString displayName() const override;
    QString animationType() const override;
    int currentFrame() const override;
    int totalFrames() const override;
    bool isRunning() const override;
    QUrl currentFrameUrl() const override;
    void updateData(double value) override;
    void setSpeedInverted(bool inverted) override;
    void setIdleThreshold(double threshold) override;

private:
    void loadSprites();
    QList<QUrl> frameUrls(const QString &directory, int count) const;
    bool isActive() const;
    int calculateInterval() const;
    int getNextFrameIndex();
    void applyInterval();
    void onTimerTick();

    QString m_id;
    QString m_displayName;
    QString m_packageDir;
    QString m_framePrefix;
    QString m_frameSuffix;
    QList<QUrl> m_idleFrames;
    QList<QUrl> m_activeFrames;
    int m_currentFrame = 0;
    int m_activeFrameCount = 5;
    int m_idleFrameCount = 1;
    bool m_running = false;
    bool m_paused = false;
    double m_loadValue = 0.0;
    double m_idleThreshold = 0.0;
    bool m_speedInverted = false;
    QTimer *m_frameTimer = nullptr;
};

/*
 * Declares the recording animation, which overrides the control, query and setter methods of
 * AnimationProvider so tests can see the order in which they are called.
 */
#pragma once

#include "animation/animationprovider.h"

#include <QStringList>

// An animation that keeps a log of the calls the applet and the registry make on it.
class RecordingProvider : public AnimationProvider
{
    Q_OBJECT

public:
    explicit RecordingProvider(const QString &id, QObject *parent = nullptr);

    // Public so tests can read it and clear it between steps; entries appear in call order.
    QStringList calls;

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
    QString m_id;
    bool m_running = false;
};

#pragma once

#include <QList>
#include <QObject>
#include <QString>

// Motion of one bar between frames; the caller owns the list and keeps it across frames.
struct BarState
{
    float height = 0.0f;
    float peak = 0.0f;
    float peakVelocity = 0.01f;
};
Q_DECLARE_TYPEINFO(BarState, Q_RELOCATABLE_TYPE);

// Turns raw spectrum levels into animated bar heights: instant rise, linear fall and a peak
// marker per bar that falls faster every frame.
class PhysicsEngine : public QObject
{
    Q_OBJECT
    Q_PROPERTY(float fallSpeed READ fallSpeed WRITE setFallSpeed NOTIFY fallSpeedChanged)
    Q_PROPERTY(float peakAcceleration READ peakAcceleration WRITE setPeakAcceleration NOTIFY
                   peakAccelerationChanged)

public:
    explicit PhysicsEngine(QObject *parent = nullptr);

    float fallSpeed() const;
    void setFallSpeed(float speed);
    float peakAcceleration() const;
    void setPeakAcceleration(float acceleration);

signals:
    void fallSpeedChanged();
    void peakAccelerationChanged();

public slots:
    virtual void process(const QList<float> &input, QList<float> &output,
                         QList<BarState> &states) = 0;
    virtual void reset(int barCount) = 0;
    virtual QString name() const = 0;

protected:
    // The frame step both styles share; levelFactor scales the logarithmic level curve.
    void animateBars(const QList<float> &input, QList<float> &output, QList<BarState> &states,
                     float maxHeight, float levelFactor) const;

    float m_fallSpeed = 0.02f;
    float m_peakAcceleration = 1.05f;
};

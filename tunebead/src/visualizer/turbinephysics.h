/*
 * Declares the Turbine bar style, whose level curve is capped at half height and whose gain is
 * halved again when frames are processed.
 */
#pragma once

#include "physicsengine.h"

class TurbinePhysics : public PhysicsEngine
{
    Q_OBJECT

public:
    explicit TurbinePhysics(QObject *parent = nullptr);

    void process(const QList<float> &input, QList<float> &output, QList<BarState> &states) override;
    void reset(int barCount) override;
    QString name() const override;

private:
    float m_maxHeight;
    float m_gain = 1.0f;
};

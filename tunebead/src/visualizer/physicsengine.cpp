/*
 * Implements the frame step shared by the bar styles. Each input level goes through a logarithmic
 * curve, is capped at maxHeight, and then drives that bar's rise-and-fall state. The height shown
 * is scaled back to a fraction of maxHeight.
 */
#include "physicsengine.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

float levelOf(float input, float levelFactor)
{
    // The curve is zero at zero input. An input of 1 gives log10(257) ≈ 2.41, which Boom's gain of
    // 0.3775 turns into about 0.91.
    return std::log10(256.0f * input + 1.0f) * levelFactor;
}

// Returns the height the bar shows this frame.
float riseOrFall(BarState &state, float target, float fallSpeed, float peakAcceleration)
{
    if (target > state.height) {
        state.height = target;
        if (target > state.peak) {
            state.peak = target;
            state.peakVelocity = 0.01f;
        }
        return target;
    }
    if (state.height > 0.0f)
        state.height = std::max(0.0f, state.height - fallSpeed);
    if (state.peak > 0.0f) {
        // The peak never drops below the bar. Its step grows by peakAcceleration each frame, so
        // 0.01 becomes 0.0105 and then about 0.011.
        state.peak = std::max(state.peak - state.peakVelocity, state.height);
        state.peakVelocity *= peakAcceleration;
        state.peak = std::max(state.peak, 0.0f);
    }
    return state.height;
}

} // namespace

PhysicsEngine::PhysicsEngine(QObject *parent)
    : QObject(parent)
{}

float PhysicsEngine::fallSpeed() const
{
    return m_fallSpeed;
}

void PhysicsEngine::setFallSpeed(float speed)
{
    if (qFuzzyCompare(m_fallSpeed, speed))
        return;
    m_fallSpeed = speed;
    emit fallSpeedChanged();
}

float PhysicsEngine::peakAcceleration() const
{
    return m_peakAcceleration;
}

void PhysicsEngine::setPeakAcceleration(float acceleration)
{
    if (qFuzzyCompare(m_peakAcceleration, acceleration))
        return;
    m_peakAcceleration = acceleration;
    emit peakAccelerationChanged();
}

void PhysicsEngine::animateBars(const QList<float> &input, QList<float> &output,
                                QList<BarState> &states, float maxHeight, float levelFactor) const
{
    const qsizetype count = input.size();
    output.resize(count);
    states.resize(count);
    for (qsizetype i = 0; i < count; ++i) {
        const float target = std::min(maxHeight, levelOf(input.at(i), levelFactor));
        const float shown = riseOrFall(states[i], target, m_fallSpeed, m_peakAcceleration);
        // Dividing by maxHeight maps each output to the range 0 to 1, so maxHeight must never be
        // zero. With Turbine's cap of 0.5, a height of 0.25 becomes 0.5.
        output[i] = shown / maxHeight;
    }
}

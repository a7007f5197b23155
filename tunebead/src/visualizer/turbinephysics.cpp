#include "turbinephysics.h"

TurbinePhysics::TurbinePhysics(QObject *parent)
    : PhysicsEngine(parent)
    , m_maxHeight(0.5f)
{}

// Turbine draws its level curve at half height on top of its halved gain.
void TurbinePhysics::process(const QList<float> &input, QList<float> &output,
                             QList<BarState> &states)
{
    animateBars(input, output, states, m_maxHeight, m_gain * 0.5f);
}

// The bar count does not matter to the curve; reset only brings in the tuned gain.
void TurbinePhysics::reset(int)
{
    m_maxHeight = 0.5f;
    m_gain = 0.1887459f;
}

QString TurbinePhysics::name() const
{
    return QStringLiteral("Turbine");
}

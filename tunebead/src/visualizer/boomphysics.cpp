#include "boomphysics.h"

BoomPhysics::BoomPhysics(QObject *parent)
    : PhysicsEngine(parent)
    , m_maxHeight(1.0f)
{}

void BoomPhysics::process(const QList<float> &input, QList<float> &output, QList<BarState> &states)
{
    animateBars(input, output, states, m_maxHeight, m_gain);
}

// The bar count does not matter to the curve; reset only brings in the tuned gain.
void BoomPhysics::reset(int)
{
    m_maxHeight = 1.0f;
    m_gain = 0.3774918f;
}

QString BoomPhysics::name() const
{
    return QStringLiteral("Boom");
}

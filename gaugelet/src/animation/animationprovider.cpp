/*
 * Stores and returns the package description; all frame behaviour is left to subclasses.
 */
#include "animationprovider.h"

AnimationProvider::AnimationProvider(QObject *parent)
    : QObject(parent)
{}

void AnimationProvider::setMetadata(const QJsonObject &metadata)
{
    m_metadata = metadata;
}

QJsonObject AnimationProvider::metadata() const
{
    return m_metadata;
}

/*
 * Keeps one creator function and calls it in create(); before any registration create() returns
 * null.
 */
#include "pluginfactory.h"

#include "applet.h"

DS_BEGIN_NAMESPACE

DAppletFactory::DAppletFactory(QObject *parent)
    : QObject(parent)
{}

DAppletFactory::~DAppletFactory() = default;

DApplet *DAppletFactory::create(QObject *parent)
{
    return m_creator ? m_creator(parent) : nullptr;
}

void DAppletFactory::registerInstance(Creator creator)
{
    m_creator = std::move(creator);
}

DS_END_NAMESPACE

/*
 * Default applet behaviour: plain accessors over the metadata, id and root object, while load and
 * init succeed and no proxy object is made unless a subclass overrides them.
 */
#include "applet.h"

DS_BEGIN_NAMESPACE

DApplet::DApplet(QObject *parent)
    : QObject(parent)
{}

DApplet::~DApplet() = default;

QString DApplet::id() const
{
    return m_id;
}

QString DApplet::pluginId() const
{
    return m_metaData.pluginId();
}

DPluginMetaData DApplet::pluginMetaData() const
{
    return m_metaData;
}

void DApplet::setMetaData(const DPluginMetaData &metaData)
{
    m_metaData = metaData;
}

void DApplet::setId(const QString &id)
{
    m_id = id;
}

QObject *DApplet::rootObject() const
{
    return m_rootObject;
}

void DApplet::setRootObject(QObject *rootObject)
{
    // Setting the same object again emits nothing.
    if (m_rootObject == rootObject)
        return;
    m_rootObject = rootObject;
    Q_EMIT rootObjectChanged();
}

bool DApplet::load()
{
    return true;
}

bool DApplet::init()
{
    return true;
}

QObject *DApplet::createProxyMeta()
{
    return nullptr;
}

DS_END_NAMESPACE

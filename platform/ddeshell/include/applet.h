#pragma once

#include "dsglobal.h"
#include "pluginmetadata.h"

#include <QObject>
#include <QPointer>

DS_BEGIN_NAMESPACE

// Base of every applet the host creates; the host hands it its metadata, then calls load() and
// afterwards init().
class DS_SHARE DApplet : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString pluginId READ pluginId CONSTANT)
    Q_PROPERTY(QObject *rootObject READ rootObject NOTIFY rootObjectChanged)

public:
    explicit DApplet(QObject *parent = nullptr);
    ~DApplet() override;

    QString id() const;
    QString pluginId() const;
    DPluginMetaData pluginMetaData() const;
    // The root item of the applet's QML, once the host has created it.
    QObject *rootObject() const;

    // Called by the host (or our loader) before load().
    void setMetaData(const DPluginMetaData &metaData);
    void setId(const QString &id);
    // Called by the host once it has created the applet's QML.
    void setRootObject(QObject *rootObject);

    virtual bool load();
    virtual bool init();
    virtual QObject *createProxyMeta();

Q_SIGNALS:
    void rootObjectChanged();

private:
    DPluginMetaData m_metaData;
    QString m_id;
    QPointer<QObject> m_rootObject;
};

DS_END_NAMESPACE

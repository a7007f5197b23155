#pragma once

#include "dsglobal.h"
#include "pluginmetadata.h"

#include <QObject>

DS_BEGIN_NAMESPACE

// Base of every applet the host creates; the host hands it its metadata, then calls load() and
// afterwards init().
class DS_SHARE DApplet : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString pluginId READ pluginId CONSTANT)

public:
    explicit DApplet(QObject *parent = nullptr);
    ~DApplet() override;

    QString id() const;
    QString pluginId() const;
    DPluginMetaData pluginMetaData() const;

    // Called by the host (or our loader) before load().
    void setMetaData(const DPluginMetaData &metaData);
    void setId(const QString &id);

    virtual bool load();
    virtual bool init();
    virtual QObject *createProxyMeta();

private:
    DPluginMetaData m_metaData;
    QString m_id;
};

DS_END_NAMESPACE

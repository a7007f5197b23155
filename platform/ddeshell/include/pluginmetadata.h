/*
 * Declares a cheaply copied handle onto one plugin's parsed metadata, with the data shared between
 * copies; a default-constructed one holds nothing and is invalid.
 */
#pragma once

#include "dsglobal.h"

#include <QSharedDataPointer>
#include <QString>
#include <QVariant>

DS_BEGIN_NAMESPACE

class DPluginMetaDataPrivate;

// What a package's metadata.json says about a plugin: {"Plugin": {"Id", "Url", ...}}.
class DS_SHARE DPluginMetaData
{
public:
    DPluginMetaData();
    DPluginMetaData(const DPluginMetaData &other);
    DPluginMetaData &operator=(const DPluginMetaData &other);
    ~DPluginMetaData();

    bool isValid() const;
    QString pluginId() const;
    QString pluginDir() const;
    QString url() const;
    // Only members of the Plugin object are searched; defaultValue comes back when key is absent.
    QVariant value(const QString &key, const QVariant &defaultValue = QVariant()) const;

    static DPluginMetaData fromJsonFile(const QString &file);

private:
    QSharedDataPointer<DPluginMetaDataPrivate> d;
};

DS_END_NAMESPACE

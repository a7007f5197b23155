/*
 * Reads a plugin's metadata.json into a map of its Plugin object, plus the folder the file sits
 * in, and the accessors read that map. Copies share the private data through QSharedDataPointer,
 * which detaches on write.
 */
#include "pluginmetadata.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

DS_BEGIN_NAMESPACE

class DPluginMetaDataPrivate : public QSharedData
{
public:
    QVariantMap plugin;
    QString pluginDir;
};

DPluginMetaData::DPluginMetaData()
    : d(new DPluginMetaDataPrivate)
{}

DPluginMetaData::DPluginMetaData(const DPluginMetaData &other) = default;
DPluginMetaData &DPluginMetaData::operator=(const DPluginMetaData &other) = default;
DPluginMetaData::~DPluginMetaData() = default;

bool DPluginMetaData::isValid() const
{
    return !pluginId().isEmpty();
}

QString DPluginMetaData::pluginId() const
{
    return value(QStringLiteral("Id")).toString();
}

QString DPluginMetaData::pluginDir() const
{
    return d->pluginDir;
}

QString DPluginMetaData::url() const
{
    return value(QStringLiteral("Url")).toString();
}

QVariant DPluginMetaData::value(const QString &key, const QVariant &defaultValue) const
{
    return d->plugin.value(key, defaultValue);
}

DPluginMetaData DPluginMetaData::fromJsonFile(const QString &file)
{
    DPluginMetaData result;
    QFile in(file);
    // An unreadable file, text that is not a JSON object, or a missing Plugin object all yield the
    // empty, invalid metadata.
    if (!in.open(QIODevice::ReadOnly))
        return result;
    const QJsonDocument doc = QJsonDocument::fromJson(in.readAll());
    const QJsonValue plugin = doc.object().value(QStringLiteral("Plugin"));
    if (!plugin.isObject())
        return result;
    result.d->plugin = plugin.toObject().toVariantMap();
    // Set only on success, e.g. /a/b for /a/b/metadata.json.
    result.d->pluginDir = QFileInfo(file).absolutePath();
    return result;
}

DS_END_NAMESPACE

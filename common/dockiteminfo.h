#pragma once

#include <QDBusArgument>
#include <QDebug>
#include <QList>
#include <QMetaType>
#include <QString>

// How the dock files and shows one applet; travels over D-Bus as (sssssb).
struct DockItemInfo
{
    QString name;
    QString displayName;
    QString itemKey;
    QString settingKey;
    QString dcc_icon;
    bool visible = false;
};

using DockItemInfos = QList<DockItemInfo>;

Q_DECLARE_METATYPE(DockItemInfo)

QDBusArgument &operator<<(QDBusArgument &argument, const DockItemInfo &info);
const QDBusArgument &operator>>(const QDBusArgument &argument, DockItemInfo &info);
QDebug operator<<(QDebug argument, const DockItemInfo &info);

// Makes the record and its list known by name to the meta-type system and to D-Bus. The host
// calls it; the plugins do not.
Q_DECL_EXPORT void registerPluginInfoMetaType();

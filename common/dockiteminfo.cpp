/*
 * Converts DockItemInfo to and from a D-Bus structure, prints it for debugging, and registers the
 * record and its list with Qt's meta-type system and D-Bus. The two streaming operators write and
 * read the same six fields in the same order, which is what the (sssssb) signature on the wire
 * depends on.
 */
#include "dockiteminfo.h"

#include <QDBusMetaType>

QDBusArgument &operator<<(QDBusArgument &argument, const DockItemInfo &info)
{
    argument.beginStructure();
    argument << info.name << info.displayName << info.itemKey << info.settingKey << info.dcc_icon
             << info.visible;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DockItemInfo &info)
{
    // The read order must match operator<< exactly; if one field moves in only one of them, every
    // later field is filled from the wrong value.
    argument.beginStructure();
    argument >> info.name >> info.displayName >> info.itemKey >> info.settingKey >> info.dcc_icon >>
        info.visible;
    argument.endStructure();
    return argument;
}

// The stream's own modes decide quoting and spacing, so the text follows the caller's choice.
QDebug operator<<(QDebug argument, const DockItemInfo &info)
{
    argument << "name:" << info.name;
    argument << ", displayName:" << info.displayName;
    argument << "itemKey:" << info.itemKey;
    argument << "SettingKey:" << info.settingKey;
    argument << "dcc_icon:" << info.dcc_icon;
    argument << "visible:" << info.visible;
    return argument;
}

void registerPluginInfoMetaType()
{
    qRegisterMetaType<DockItemInfo>("DockItemInfo");
    qDBusRegisterMetaType<DockItemInfo>();
    qRegisterMetaType<DockItemInfos>("DockItemInfos");
    qDBusRegisterMetaType<DockItemInfos>();
}

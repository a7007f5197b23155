#pragma once

#include <QObject>
#include <QScopedPointer>
#include <QStringList>
#include <QVariant>

namespace Dtk {
namespace Core {

class DConfigPrivate;

// File-backed settings in the toolkit's own file format, so the real toolkit and this stand-in
// read each other's values. Defaults come from a descriptor ("dsg.config.meta"), found first
// under each DSG_DATA_DIRS root + /configs/<appId>/<name>.json, then under each XDG data
// directory + /dsg/configs/...; keyList() keeps the descriptor's order. Override files
// ("dsg.config.override") in <root>/configs/overrides/<appId>/<name>/ replace defaults and
// permissions, the /etc/dsg root last. The user's values live in the cache file
// $HOME/.config/dsg/configs/<appId>[/<subpath>]/<name>.json ("dsg.config.cache", one entry
// with value, serial, time, user and appid per key), replaced atomically and watched, so writes
// by other instances and processes raise valueChanged as well. Whole numbers read back as
// qlonglong, as they do from the toolkit.
class DConfig : public QObject
{
    Q_OBJECT

public:
    ~DConfig() override;

    static DConfig *create(const QString &appId, const QString &name,
                           const QString &subpath = QString(), QObject *parent = nullptr);

    QString appId() const;
    QString name() const;
    QString subpath() const;

    bool isValid() const;
    QStringList keyList() const;
    QVariant value(const QString &key, const QVariant &fallback = QVariant()) const;
    void setValue(const QString &key, const QVariant &value);
    void reset(const QString &key);

Q_SIGNALS:
    void valueChanged(const QString &key);

private:
    DConfig(const QString &appId, const QString &name, const QString &subpath, QObject *parent);

    QScopedPointer<DConfigPrivate> d;
};

} // namespace Core
} // namespace Dtk

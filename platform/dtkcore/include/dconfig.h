#pragma once

#include <QObject>
#include <QScopedPointer>
#include <QStringList>
#include <QVariant>

namespace Dtk {
namespace Core {

class DConfigPrivate;

// File-backed settings: defaults come from a descriptor ("dsg.config.meta"), found first under
// each DSG_DATA_DIRS root + /configs/<appId>/<name>.json, then under each XDG data directory +
// /dsg/configs/...; keyList() keeps the descriptor's order. The user's values are one JSON
// object in $XDG_CONFIG_HOME/dsg/configs/<appId>[/<subpath>]/<name>.json, replaced atomically
// and watched, so writes by other instances and processes raise valueChanged as well.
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

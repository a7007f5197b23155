#include "dconfig.h"

// Placeholder until the file-backed implementation lands: never valid.
namespace Dtk {
namespace Core {

class DConfigPrivate
{
public:
    QString appId, name, subpath;
};

DConfig::DConfig(const QString &appId, const QString &name, const QString &subpath, QObject *parent)
    : QObject(parent)
    , d(new DConfigPrivate{appId, name, subpath})
{}

DConfig::~DConfig() = default;

DConfig *DConfig::create(const QString &appId, const QString &name, const QString &subpath,
                         QObject *parent)
{
    return new DConfig(appId, name, subpath, parent);
}

QString DConfig::appId() const
{
    return d->appId;
}
QString DConfig::name() const
{
    return d->name;
}
QString DConfig::subpath() const
{
    return d->subpath;
}
bool DConfig::isValid() const
{
    return false;
}
QStringList DConfig::keyList() const
{
    return {};
}
QVariant DConfig::value(const QString &, const QVariant &fallback) const
{
    return fallback;
}
void DConfig::setValue(const QString &, const QVariant &) {}
void DConfig::reset(const QString &) {}

} // namespace Core
} // namespace Dtk

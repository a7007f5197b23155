#pragma once

#include <QString>

// --list: every package under the dock's package roots with the loader's verdict on it, one
// line each: "<plugin id>\t<package dir>\tok" or "...\trefused: <reason>". A package that an
// earlier root shadows is listed as "shadowed".
class PackageLister
{
public:
    // The listing; the number of packages that load goes to *loadable.
    QString list(int *loadable) const;

private:
    QString verdict(const QString &pluginId) const;
};

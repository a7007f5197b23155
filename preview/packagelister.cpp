/*
 * Walks the loader's package roots in their order and lists each subdirectory holding a
 * metadata.json. Only the first occurrence of each id is judged, by loading it through a fresh
 * AppletLoader. Later occurrences are marked shadowed and are not counted as loadable.
 */
#include "packagelister.h"

#include <appletloader.h>

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QSet>

namespace {

const QString kOk = QStringLiteral("ok");

QStringList packageIds(const QString &root)
{
    QStringList ids;
    const QStringList dirs = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &dir : dirs) {
        // Directories without metadata.json are skipped silently; within each root, ids come
        // sorted by name.
        if (QFileInfo(QDir(root).filePath(dir + QStringLiteral("/metadata.json"))).isFile())
            ids << dir;
    }
    return ids;
}

} // namespace

QString PackageLister::list(int *loadable) const
{
    QString out;
    QSet<QString> seen;
    *loadable = 0;
    const QStringList roots = AppletLoader().packageRoots();
    for (const QString &root : roots) {
        const QStringList ids = packageIds(root);
        for (const QString &id : ids) {
            const QString dir = QDir(root).filePath(id);
            QString result = QStringLiteral("shadowed");
            // Because seen spans all roots, a later root's copy of an id is reported shadowed even
            // when the earlier copy was refused.
            if (!seen.contains(id)) {
                seen.insert(id);
                result = verdict(id);
                *loadable += result == kOk ? 1 : 0;
            }
            out += id + QLatin1Char('\t') + dir + QLatin1Char('\t') + result + QLatin1Char('\n');
        }
    }
    return out;
}

// Loads the applet as the dock would (load() and init() run) and drops it again.
QString PackageLister::verdict(const QString &pluginId) const
{
    AppletLoader loader;
    // The applet is loaded with this stack-local owner, which is gone when the verdict returns.
    QObject owner;
    ds::DApplet *applet = loader.load(pluginId, &owner);
    if (!applet)
        return QStringLiteral("refused: ") + loader.errorString();
    const ds::DPluginMetaData metaData = applet->pluginMetaData();
    const QString url = metaData.url().isEmpty() ? QStringLiteral("main.qml") : metaData.url();
    // A plugin that loads is still refused when its package lacks the QML file, the same check
    // HostedApplet makes before creating the item.
    if (!QFileInfo(QDir(metaData.pluginDir()).filePath(url)).isFile())
        return QStringLiteral("refused: the package has no %1").arg(url);
    return kOk;
}

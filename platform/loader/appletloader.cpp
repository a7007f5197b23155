/*
 * Turns a plugin id into a started applet in a fixed order. It checks the id, reads and verifies
 * <id>/metadata.json from the first package root that has it, and finds <id>.so in the plugin
 * directories. It confirms the plugin's interface id before running any plugin code, then creates
 * the applet through the plugin's factory. Finally it gives the applet the metadata and a fresh
 * instance id and calls load() and init(). Every failure goes through fail(), which logs the
 * reason and leaves it in m_error for errorString(). load() clears m_error first, so the message
 * always belongs to the latest call.
 */
#include "appletloader.h"

#include <pluginfactory.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPluginLoader>
#include <QStandardPaths>
#include <QUuid>

namespace {

Q_LOGGING_CATEGORY(appletLoaderLog, "org.deepin.ds.appletloader")

const QString appletFactoryIid = QStringLiteral("org.deepin.ds.applet-factory");

// Splits a colon-separated environment variable and drops empty entries: "/a::/b:" gives "/a" and
// "/b", and an unset variable gives an empty list.
QStringList colonList(const char *variable)
{
    return qEnvironmentVariable(variable).split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

// The id becomes a directory and a file name: nothing that could leave the search roots.
bool isSafePluginId(const QString &pluginId)
{
    // Rejects an empty id, any id containing a slash, and the two dot names. For example, "dock"
    // passes while "../dock" and ".." fail.
    return !pluginId.isEmpty() && !pluginId.contains(QLatin1Char('/')) &&
           pluginId != QLatin1String(".") && pluginId != QLatin1String("..");
}

// Why the metadata file cannot describe the plugin; empty when it can.
QString metaDataProblem(const QString &file, const QString &pluginId)
{
    // The checks run in order and the first failure is returned: unreadable file, invalid JSON, no
    // "Plugin" object, then an Id that differs from the one requested. A missing or non-string Id
    // reads as an empty string, which never equals a valid, non-empty plugin id.
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1: %2").arg(file, in.errorString());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(in.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        return QStringLiteral("malformed %1: %2 at offset %3")
            .arg(file, error.errorString())
            .arg(error.offset);
    }
    const QJsonValue plugin = document.object().value(QStringLiteral("Plugin"));
    if (!plugin.isObject())
        return QStringLiteral("malformed %1: no \"Plugin\" object").arg(file);
    const QString id = plugin.toObject().value(QStringLiteral("Id")).toString();
    if (id != pluginId)
        return QStringLiteral("malformed %1: it names plugin \"%2\"").arg(file, id);
    return QString();
}

QString listOrNone(const QStringList &items)
{
    return items.isEmpty() ? QStringLiteral("(none)") : items.join(QLatin1String(", "));
}

} // namespace

AppletLoader::AppletLoader() = default;

QStringList AppletLoader::packageRoots() const
{
    // Environment roots come first. removeDuplicates keeps each path's first occurrence, so a root
    // named in both places keeps its earlier position.
    QStringList roots = colonList("DDE_SHELL_PACKAGE_PATH");
    const QStringList dataDirs =
        QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString &dataDir : dataDirs)
        roots << dataDir + QStringLiteral("/dde-shell");
    roots.removeDuplicates();
    return roots;
}

QStringList AppletLoader::pluginDirs() const
{
    QStringList dirs = colonList("DDE_SHELL_PLUGIN_PATH");
    // The build-time install directory is searched after any directories from
    // DDE_SHELL_PLUGIN_PATH.
    dirs << QStringLiteral(DOCK_PLUGIN_INSTALL_PATH);
    dirs.removeDuplicates();
    return dirs;
}

ds::DPluginMetaData AppletLoader::findPackage(const QString &pluginId)
{
    const QStringList roots = packageRoots();
    // Only the first root holding <id>/metadata.json is used. If that file is bad, the search
    // stops with its problem instead of trying later roots.
    for (const QString &root : roots) {
        const QString file = QDir(root).filePath(pluginId + QStringLiteral("/metadata.json"));
        if (!QFileInfo(file).isFile())
            continue;
        // metaDataProblem returns an empty string on success, so on the good path this leaves
        // m_error empty.
        m_error = metaDataProblem(file, pluginId);
        if (!m_error.isEmpty())
            return ds::DPluginMetaData();
        return ds::DPluginMetaData::fromJsonFile(file);
    }
    m_error =
        QStringLiteral("no package %1/metadata.json under %2").arg(pluginId, listOrNone(roots));
    return ds::DPluginMetaData();
}

ds::DApplet *AppletLoader::load(const QString &pluginId, QObject *parent)
{
    m_error.clear();
    // The id is checked before any path is built from it.
    if (!isSafePluginId(pluginId))
        return fail(pluginId, QStringLiteral("not a valid plugin id"));

    const ds::DPluginMetaData metaData = findPackage(pluginId);
    if (!metaData.isValid())
        return fail(pluginId, m_error);

    const QString pluginFile = findPlugin(pluginId);
    if (pluginFile.isEmpty()) {
        return fail(pluginId,
                    QStringLiteral("no %1.so in %2").arg(pluginId, listOrNone(pluginDirs())));
    }

    // createApplet has already recorded and logged its reason, so nothing is added here.
    ds::DApplet *applet = createApplet(pluginId, pluginFile, parent);
    if (!applet)
        return nullptr;
    // The metadata and instance id are set before startApplet calls load() and init(), so both are
    // already in place when those run.
    applet->setMetaData(metaData);
    // Like the host: the id names this applet instance, the plugin id names its kind.
    applet->setId(QUuid::createUuid().toString(QUuid::WithoutBraces));
    return startApplet(pluginId, applet);
}

QString AppletLoader::errorString() const
{
    return m_error;
}

QString AppletLoader::findPlugin(const QString &pluginId) const
{
    const QStringList dirs = pluginDirs();
    for (const QString &dir : dirs) {
        const QString file = QDir(dir).filePath(pluginId + QStringLiteral(".so"));
        if (QFileInfo(file).isFile())
            return file;
    }
    return QString();
}

ds::DApplet *AppletLoader::createApplet(const QString &pluginId, const QString &pluginFile,
                                        QObject *parent)
{
    QPluginLoader plugin(pluginFile);
    // The metadata is read from the file without running any of the plugin's code.
    const QJsonObject pluginMetaData = plugin.metaData();
    // An empty metadata object means the file carries no Qt plugin metadata, which includes files
    // that are not Qt plugins at all.
    if (pluginMetaData.isEmpty())
        return fail(pluginId, QStringLiteral("%1 is not a Qt plugin").arg(pluginFile));
    const QString iid = pluginMetaData.value(QStringLiteral("IID")).toString();
    if (iid != appletFactoryIid) {
        return fail(pluginId, QStringLiteral("%1 has interface id \"%2\", not \"%3\"")
                                  .arg(pluginFile, iid, appletFactoryIid));
    }

    // This is the first point at which the library is actually loaded and its code runs.
    QObject *instance = plugin.instance();
    if (!instance) {
        return fail(pluginId,
                    QStringLiteral("%1 does not load: %2").arg(pluginFile, plugin.errorString()));
    }
    // A plugin with the right IID whose root object does not implement the factory interface ends
    // up here.
    auto *factory = qobject_cast<ds::DAppletFactory *>(instance);
    if (!factory) {
        return fail(pluginId,
                    QStringLiteral("the instance of %1 (%2) is not a ds::DAppletFactory")
                        .arg(pluginFile, QLatin1String(instance->metaObject()->className())));
    }

    // The factory is asked for one applet under parent. A null result is reported rather than
    // passed on.
    ds::DApplet *applet = factory->create(parent);
    if (!applet)
        return fail(pluginId,
                    QStringLiteral("the factory of %1 created no applet").arg(pluginFile));
    return applet;
}

ds::DApplet *AppletLoader::startApplet(const QString &pluginId, ds::DApplet *applet)
{
    // init() runs only after load() succeeds. On either failure the half-started applet is
    // deleted, which also removes it from its parent, so the caller receives either a fully
    // initialised applet or nullptr.
    if (!applet->load()) {
        delete applet;
        return fail(pluginId, QStringLiteral("load() returned false"));
    }
    if (!applet->init()) {
        delete applet;
        return fail(pluginId, QStringLiteral("init() returned false"));
    }
    return applet;
}

ds::DApplet *AppletLoader::fail(const QString &pluginId, const QString &reason)
{
    // Every message has the form: cannot load applet "dock": <reason>. Returning nullptr lets
    // callers write return fail(...).
    m_error = QStringLiteral("cannot load applet \"%1\": %2").arg(pluginId, reason);
    qCWarning(appletLoaderLog).noquote() << m_error;
    return nullptr;
}

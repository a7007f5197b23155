/*
 * Brings one applet up in three steps that must run in order: the plugin through AppletLoader, its
 * package's translations, then the item from the package's QML in a child of the engine's root
 * context that is bound to the applet. Each failure stores a message prefixed with the plugin id,
 * and failures in QML are flagged apart from failures of the plugin. The destructor clears the
 * applet's root object, then deletes item, context and applet, and removes the translator only if
 * it was installed.
 */
#include "hostedapplet.h"

#include <appletattachment.h>
#include <appletitem.h>
#include <appletloader.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>

namespace {

Q_LOGGING_CATEGORY(previewLog, "org.deepin.ds.preview")

// Translation files are named after the plugin id or after its last part ("tunebead").
QStringList translationPrefixes(const QString &pluginId)
{
    // For "org.deepin.ds.dock.tunebead" this yields that id and "tunebead"; an id without dots
    // yields the same string twice.
    return {pluginId, pluginId.section(QLatin1Char('.'), -1)};
}

} // namespace

HostedApplet::HostedApplet(QObject *parent)
    : QObject(parent)
{}

HostedApplet::~HostedApplet()
{
    // The root object is cleared first, so the applet stops referring to the item deleted next.
    if (m_applet)
        m_applet->setRootObject(nullptr);
    delete m_item;
    delete m_context;
    delete m_applet;
    if (m_translatorInstalled)
        QCoreApplication::removeTranslator(&m_translator);
}

bool HostedApplet::load(const QString &pluginId, QQmlEngine *engine, QQuickItem *parentItem)
{
    m_pluginId = pluginId;
    if (!createApplet(pluginId))
        return false;
    loadTranslations();
    return createItem(engine, parentItem);
}

QString HostedApplet::errorString() const
{
    return m_error;
}

bool HostedApplet::failedInQml() const
{
    return m_failedInQml;
}

QString HostedApplet::pluginId() const
{
    return m_pluginId;
}

ds::DApplet *HostedApplet::applet() const
{
    return m_applet;
}

QQuickItem *HostedApplet::item() const
{
    return m_item;
}

bool HostedApplet::createApplet(const QString &pluginId)
{
    AppletLoader loader;
    m_applet = loader.load(pluginId, this);
    if (!m_applet) {
        m_error = loader.errorString();
        return false;
    }
    return true;
}

void HostedApplet::loadTranslations()
{
    const QString dir = m_applet->pluginMetaData().pluginDir() + QStringLiteral("/translations");
    const QStringList prefixes = translationPrefixes(m_pluginId);
    for (const QString &prefix : prefixes) {
        // The first prefix with a file for the current locale wins and later prefixes are not
        // tried; with no match, no translator is installed and the destructor removes nothing.
        if (m_translator.load(QLocale(), prefix, QStringLiteral("_"), dir)) {
            m_translatorInstalled = QCoreApplication::installTranslator(&m_translator);
            qCDebug(previewLog) << "translations of" << m_pluginId << "from"
                                << m_translator.filePath();
            return;
        }
    }
}

bool HostedApplet::createItem(QQmlEngine *engine, QQuickItem *parentItem)
{
    const ds::DPluginMetaData metaData = m_applet->pluginMetaData();
    // A package whose metadata has no url falls back to main.qml, resolved against the plugin
    // directory.
    const QString url = metaData.url().isEmpty() ? QStringLiteral("main.qml") : metaData.url();
    const QString file = QDir(metaData.pluginDir()).filePath(url);
    if (!QFileInfo(file).isFile())
        return fail(QStringLiteral("no %1 in the package").arg(file));

    // The context is parented to this object and kept in m_context, so the destructor deletes it
    // after the item that uses it.
    m_context = new QQmlContext(engine->rootContext(), this);
    AppletAttachment::bind(m_context, m_applet);

    QQmlComponent component(engine, QUrl::fromLocalFile(file));
    if (component.isError())
        return failInQml(component.errorString().trimmed());
    // beginCreate leaves the object incomplete, so ownership, parents and the applet's root object
    // are set before completeCreate runs its bindings and Component.onCompleted.
    QObject *object = component.beginCreate(m_context);
    m_item = qobject_cast<QQuickItem *>(object);
    if (!m_item) {
        // An object that is not an item is still completed before it is deleted; the error then
        // comes from the component when completion reported one.
        if (object)
            component.completeCreate();
        delete object;
        return failInQml(component.isError() ? component.errorString().trimmed()
                                             : QStringLiteral("the root object of %1 is not an "
                                                              "AppletItem")
                                                   .arg(file));
    }
    // C++ ownership keeps the QML engine's garbage collector from deleting the item that this
    // object owns.
    QQmlEngine::setObjectOwnership(m_item, QQmlEngine::CppOwnership);
    m_item->setParent(this);
    m_item->setParentItem(parentItem);
    m_applet->setRootObject(m_item);
    component.completeCreate();
    // This check runs only after completion, so a root that is an item but not an AppletItem stays
    // attached and is deleted with this object later.
    if (!qobject_cast<AppletItem *>(m_item.data()))
        return failInQml(QStringLiteral("the root object of %1 is not an AppletItem").arg(file));
    return true;
}

bool HostedApplet::fail(const QString &reason)
{
    m_error = QStringLiteral("cannot show applet \"%1\": %2").arg(m_pluginId, reason);
    return false;
}

bool HostedApplet::failInQml(const QString &reason)
{
    m_failedInQml = true;
    return fail(reason);
}

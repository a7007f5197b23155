/*
 * Builds one dock panel whose root object is a bar, binds the panel on the engine's root context,
 * and forwards the panel's and the bar's change signals as its own property signals. Applets are
 * loaded by id into HostedApplet objects kept in a list of guarded pointers, at most one per id,
 * and that list serves lookup, unloading and teardown. A failed load records its message and
 * whether it failed in QML; errorStringChanged fires only when the message differs from the last
 * one.
 */
#include "previewhost.h"

#include "dockbar.h"
#include "hostedapplet.h"

#include <dockpanel.h>
#include <panelattachment.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>

namespace {

// An installed program uses the modules installed beside it; one in the build tree (or a test)
// finds none there and uses the build tree's.
QStringList qmlImportDirs()
{
    // addImportPath tries these in order: the first is relative to the executable's directory, the
    // second is a fixed path built in.
    return {QCoreApplication::applicationDirPath() + QStringLiteral("/" DOCK_QML_FROM_BINDIR),
            QStringLiteral(DOCK_QML_STAGING_DIR)};
}

} // namespace

PreviewHost::PreviewHost(QQmlEngine *engine, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_panel(new DockPanel(this))
    , m_bar(new DockBar(m_panel))
{
    m_bar->setParent(this);
    m_panel->setRootObject(m_bar);
    QQmlEngine::setObjectOwnership(m_bar, QQmlEngine::CppOwnership);
    PanelAttachment::bind(engine->rootContext(), m_panel);
    connect(m_panel, &DockPanel::positionChanged, this, &PreviewHost::positionChanged);
    connect(m_panel, &DockPanel::colorThemeChanged, this, &PreviewHost::colorThemeChanged);
    connect(m_bar, &DockBar::dockSizeChanged, this, &PreviewHost::dockSizeChanged);
}

PreviewHost::~PreviewHost()
{
    // Items and applets go before the panel and the bar they refer to.
    for (const QPointer<HostedApplet> &hosted : std::as_const(m_applets))
        delete hosted;
}

void PreviewHost::addImportPath(QQmlEngine *engine)
{
    const QStringList dirs = qmlImportDirs();
    for (const QString &path : dirs) {
        // A directory counts only when it holds org/deepin/ds/qmldir; the first such one is added,
        // and when neither does, nothing is added.
        if (QFileInfo(path + QStringLiteral("/org/deepin/ds/qmldir")).isFile()) {
            engine->addImportPath(path);
            return;
        }
    }
}

PreviewHost *PreviewHost::exposeTo(QQmlEngine *engine)
{
    addImportPath(engine);
    // The engine is the host's parent, so the host lives as long as the engine.
    auto *host = new PreviewHost(engine, engine);
    engine->rootContext()->setContextProperty(QStringLiteral("previewHost"), host);
    return host;
}

int PreviewHost::position() const
{
    return m_panel->position();
}

void PreviewHost::setPosition(int position)
{
    m_panel->setPosition(position);
}

int PreviewHost::colorTheme() const
{
    return m_panel->colorTheme();
}

void PreviewHost::setColorTheme(int colorTheme)
{
    m_panel->setColorTheme(colorTheme);
}

int PreviewHost::dockSize() const
{
    return m_bar->dockSize();
}

void PreviewHost::setDockSize(int dockSize)
{
    m_bar->setDockSize(dockSize);
}

QString PreviewHost::errorString() const
{
    return m_error;
}

bool PreviewHost::lastFailureInQml() const
{
    return m_lastFailureInQml;
}

DockPanel *PreviewHost::panel() const
{
    return m_panel;
}

DockBar *PreviewHost::bar() const
{
    return m_bar;
}

QList<HostedApplet *> PreviewHost::applets() const
{
    QList<HostedApplet *> applets;
    // Null guarded pointers, for applets deleted elsewhere, are left out.
    for (const QPointer<HostedApplet> &hosted : m_applets) {
        if (hosted)
            applets << hosted;
    }
    return applets;
}

QQuickItem *PreviewHost::loadApplet(const QString &pluginId, QQuickItem *parent)
{
    // An id that is already loaded returns its existing item and ignores parent, so the item is
    // not moved.
    if (HostedApplet *hosted = find(pluginId))
        return hosted->item();
    auto *hosted = new HostedApplet(this);
    // Only a failure sets the QML flag and the error string and deletes the half-built applet; a
    // success leaves both alone, so they keep describing the last failure.
    if (!hosted->load(pluginId, m_engine, parent ? parent : m_bar)) {
        m_lastFailureInQml = hosted->failedInQml();
        setErrorString(hosted->errorString());
        delete hosted;
        return nullptr;
    }
    m_applets << hosted;
    return hosted->item();
}

QObject *PreviewHost::applet(const QString &pluginId) const
{
    HostedApplet *hosted = find(pluginId);
    return hosted ? hosted->applet() : nullptr;
}

QQuickItem *PreviewHost::appletItem(const QString &pluginId) const
{
    HostedApplet *hosted = find(pluginId);
    return hosted ? hosted->item() : nullptr;
}

void PreviewHost::unloadApplet(const QString &pluginId)
{
    HostedApplet *hosted = find(pluginId);
    // For an id that is not loaded, find gives nullptr: removeAll then drops any null guarded
    // entries, and deleting nullptr does nothing.
    m_applets.removeAll(hosted);
    delete hosted;
}

HostedApplet *PreviewHost::find(const QString &pluginId) const
{
    for (const QPointer<HostedApplet> &hosted : m_applets) {
        // The first live applet with the id wins; loadApplet keeps ids unique.
        if (hosted && hosted->pluginId() == pluginId)
            return hosted;
    }
    return nullptr;
}

void PreviewHost::setErrorString(const QString &error)
{
    if (m_error == error)
        return;
    m_error = error;
    Q_EMIT errorStringChanged();
}

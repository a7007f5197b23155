/*
 * Runs the preview in the mode given by its options. List mode prints the packages; every other
 * mode first calls loadApplets(), which sets up the engine, the QML warning watch and the host,
 * then loads each requested applet. Status mode prints applet status without a window. The
 * remaining modes show the dock window, may open one applet's PanelPopup, and in screenshot mode
 * grab a window after a delay, save it as a PNG, print a JSON layout line and quit.
 */
#include "dockpreview.h"

#include "dockbar.h"
#include "dockwindow.h"
#include "hostedapplet.h"
#include "packagelister.h"
#include "previewhost.h"
#include "qmlwarningwatch.h"
#include "statusprinter.h"

#include <dockenums.h>
#include <dockpanel.h>
#include <panelpopup.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPalette>
#include <QQuickItem>
#include <QTimer>

#include <cstdio>

namespace {

void printError(const QString &text)
{
    // Flushed at once, so the message is written even if the process exits right after.
    std::fprintf(stderr, "dock-preview: %s\n", qPrintable(text));
    std::fflush(stderr);
}

QJsonObject rectJson(const QRectF &rect)
{
    return {{QStringLiteral("x"), rect.x()},
            {QStringLiteral("y"), rect.y()},
            {QStringLiteral("width"), rect.width()},
            {QStringLiteral("height"), rect.height()}};
}

} // namespace

DockPreview::DockPreview(const PreviewOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
{}

// The applets' items leave the window before it goes, so it releases their textures.
DockPreview::~DockPreview()
{
    m_status.reset();
    m_host.reset();
    m_window.reset();
}

int DockPreview::run()
{
    if (m_options.mode == PreviewOptions::Mode::List)
        return list();

    int exitCode = Fine;
    if (!loadApplets(&exitCode))
        return exitCode;

    if (m_options.mode == PreviewOptions::Mode::Status) {
        m_status = std::make_unique<StatusPrinter>(m_host->applets());
        m_status->start();
        return QCoreApplication::exec();
    }
    m_window = std::make_unique<DockWindow>(m_host->panel(), m_host->bar());
    m_window->show();
    // The timer fires only inside exec(), waitMs ms after the event loop starts.
    if (m_options.mode == PreviewOptions::Mode::Screenshot)
        QTimer::singleShot(m_options.waitMs, this, &DockPreview::takeScreenshot);
    if (!m_options.popupApplet.isEmpty()) {
        QQuickItem *item = m_host->appletItem(m_options.popupApplet);
        // findChild searches all descendants, not only direct children, and the first PanelPopup
        // it finds is opened.
        auto *popup = item ? item->findChild<PanelPopup *>() : nullptr;
        if (!popup) {
            printError(QStringLiteral("applet \"%1\" has no PanelPopup to open")
                           .arg(m_options.popupApplet));
            // Returns before entering the event loop.
            return NothingToShow;
        }
        popup->open();
    }
    return QCoreApplication::exec();
}

int DockPreview::list() const
{
    int loadable = 0;
    std::fputs(qPrintable(PackageLister().list(&loadable)), stdout);
    return Fine;
}

bool DockPreview::loadApplets(int *exitCode)
{
    PreviewHost::addImportPath(&m_engine);
    // The watch is attached to the engine before any applet is loaded.
    m_watch = std::make_unique<QmlWarningWatch>(&m_engine, m_options.strict);
    m_host = std::make_unique<PreviewHost>(&m_engine);
    m_host->setPosition(m_options.position);
    // Without an explicit theme, followTheme() picks one from the system palette.
    m_host->setColorTheme(m_options.colorTheme.value_or(followTheme()));
    m_host->setDockSize(m_options.dockSize);

    int loaded = 0;
    for (const QString &pluginId : std::as_const(m_options.applets)) {
        if (m_host->loadApplet(pluginId)) {
            ++loaded;
        } else if (m_host->lastFailureInQml()) {
            m_watch->report(m_host->errorString());
        } else {
            printError(m_host->errorString());
        }
    }
    // In strict mode any QML warning fails the run, even when applets loaded.
    if (m_options.strict && m_watch->count() > 0) {
        *exitCode = QmlWarning;
        return false;
    }
    // Otherwise the run goes on as long as at least one applet loaded, since each failure has
    // already been reported.
    if (loaded == 0) {
        printError(QStringLiteral("no applet could be loaded"));
        *exitCode = NothingToShow;
        return false;
    }
    return true;
}

// One JSON line after the screenshot: the image's size and where each applet's item lies.
void DockPreview::printLayout() const
{
    QJsonArray items;
    for (const HostedApplet *hosted : m_host->applets()) {
        // Each item's rect is in its window's scene coordinates.
        QJsonObject item = rectJson(hosted->item()->mapRectToScene(hosted->item()->boundingRect()));
        item.insert(QStringLiteral("applet"), hosted->pluginId());
        items.append(item);
    }
    // The bar's entry is its own bounding rect, so its x and y are always 0.
    const QJsonObject layout{{QStringLiteral("screenshot"), m_options.screenshotFile},
                             {QStringLiteral("bar"), rectJson(m_host->bar()->boundingRect())},
                             {QStringLiteral("items"), items}};
    // Compact JSON ending in a newline keeps the whole layout on one line of stdout.
    std::fputs(QJsonDocument(layout).toJson(QJsonDocument::Compact).append('\n').constData(),
               stdout);
    std::fflush(stdout);
}

void DockPreview::takeScreenshot()
{
    // When a popup was requested, the shot is of the popup window rather than the dock.
    QQuickWindow *window =
        m_options.popupApplet.isEmpty() ? m_window.get() : m_host->panel()->popupWindow();
    // The window takes the bar's size once the bar has laid out its items.
    m_host->bar()->ensurePolished();
    const QImage image = window->grabWindow();
    // A null grab and a failed save both end the run with NothingToShow.
    if (image.isNull() || !image.save(m_options.screenshotFile, "PNG")) {
        printError(
            QStringLiteral("cannot write the screenshot to %1").arg(m_options.screenshotFile));
        QCoreApplication::exit(NothingToShow);
        return;
    }
    // The layout is printed only after the image has been saved.
    printLayout();
    QCoreApplication::exit(Fine);
}

int DockPreview::followTheme() const
{
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // Lightness runs from 0 to 255, and below 128 counts as dark; a #303030 window colour has
    // lightness 48 and selects Dark.
    return window.lightness() < 128 ? DockEnums::Dark : DockEnums::Light;
}

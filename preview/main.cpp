/*
 * Parses the command line before any application object exists, and exits on --help, --version or
 * a parse error. It then falls back from the window to status lines when no display variable is
 * set, and forces the offscreen platform for every mode but the window. Only after that does it
 * create QGuiApplication and run the preview.
 */
#include "dockpreview.h"
#include "previewoptions.h"
#include "quitonsignal.h"

#include <QGuiApplication>
#include <QLoggingCategory>

#include <cstdio>

namespace {

bool hasDisplay()
{
    // Only the environment is checked; any one of these being non-empty counts as a display, and
    // no connection is tried.
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

QStringList argumentList(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("dock-preview"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DOCK_PREVIEW_VERSION));

    QString error;
    bool exitEarly = false;
    std::optional<PreviewOptions> options =
        parsePreviewOptions(argumentList(argc, argv), &error, &exitEarly);
    if (exitEarly)
        return DockPreview::Fine;
    if (!options) {
        std::fprintf(stderr, "dock-preview: %s\nTry 'dock-preview --help'.\n", qPrintable(error));
        return DockPreview::BadCommandLine;
    }
    if (options->mode == PreviewOptions::Mode::Window && !hasDisplay()) {
        std::fprintf(stderr, "dock-preview: no display; printing --status lines instead\n");
        options->mode = PreviewOptions::Mode::Status;
    }
    // The platform variable must be set before QGuiApplication is constructed to take effect.
    if (options->mode != PreviewOptions::Mode::Window)
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QGuiApplication app(argc, argv);
    // dock-preview reports the loader's refusals itself.
    QLoggingCategory::setFilterRules(QStringLiteral("org.deepin.ds.appletloader.warning=false"));
    QuitOnSignal quitOnSignal;
    DockPreview preview(*options);
    return preview.run();
}

#pragma once

#include "previewoptions.h"

#include <QObject>
#include <QQmlEngine>

#include <memory>

class DockWindow;
class PreviewHost;
class QmlWarningWatch;
class StatusPrinter;

// The dock-preview program once its command line is read: loads the applets, then shows the
// dock window, prints status lines, writes a screenshot or lists the packages.
class DockPreview : public QObject
{
    Q_OBJECT

public:
    enum ExitCode { Fine = 0, NothingToShow = 1, BadCommandLine = 2, QmlWarning = 3 };

    explicit DockPreview(const PreviewOptions &options, QObject *parent = nullptr);
    ~DockPreview() override;

    // The exit code; runs the event loop unless the work is done without one.
    int run();

private:
    int list() const;
    // False when the program must end at once with *exitCode.
    bool loadApplets(int *exitCode);
    void printLayout() const;
    void takeScreenshot();
    int followTheme() const;

    PreviewOptions m_options;
    QQmlEngine m_engine;
    std::unique_ptr<QmlWarningWatch> m_watch;
    std::unique_ptr<PreviewHost> m_host;
    std::unique_ptr<DockWindow> m_window;
    std::unique_ptr<StatusPrinter> m_status;
};

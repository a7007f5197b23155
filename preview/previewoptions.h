#pragma once

#include <dockenums.h>

#include <QString>
#include <QStringList>

#include <optional>

// What the command line of dock-preview asks for.
struct PreviewOptions
{
    enum class Mode { Window, Status, Screenshot, List };

    Mode mode = Mode::Window;
    QStringList applets;
    int position = DockEnums::Bottom;
    std::optional<int> colorTheme; // none: follow the desktop palette
    int dockSize = 48;
    bool strict = false;
    QString screenshotFile;
    int waitMs = 500;
    QString popupApplet;
};

// The options of arguments (argv as a list, program name first), or nullopt with error set to
// a line for the user. --help and --version print and set exitEarly instead.
std::optional<PreviewOptions> parsePreviewOptions(const QStringList &arguments, QString *error,
                                                  bool *exitEarly);

// The applets shown when no --applet is given.
QStringList defaultPreviewApplets();

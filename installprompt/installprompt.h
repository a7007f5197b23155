#pragma once

#include <QString>

#include <optional>

class QWidget;

// The build defines INSTALL_PROMPT_WITH_THEME to 1 for the media applet's prompt only.
#ifndef INSTALL_PROMPT_WITH_THEME
#error "INSTALL_PROMPT_WITH_THEME must be set by the build"
#endif

namespace InstallPrompt {

enum class Mode { Install = 0, Upgrade = 1 };

struct DialogText
{
    QString title;
    QString message;
    QString acceptText;
    QString rejectText;
};

#if INSTALL_PROMPT_WITH_THEME
enum class ThemePreference { Light = 0, Dark = 1 };
#endif

// "install" or "upgrade" exactly; anything else is no mode.
std::optional<Mode> parseMode(const QString &value);

// The texts of this build's applet, translated in the context "InstallPrompt".
DialogText dialogTextForMode(Mode mode);

#if INSTALL_PROMPT_WITH_THEME
// D_THEME_TYPE first, then D_DXCB_THEME: "2"/"dark" or "1"/"light", blanks and case ignored.
std::optional<ThemePreference> themePreferenceFromEnvironment();
#endif

// Starts the two detached systemctl commands; true when the restart itself could be started.
bool restartShell();

// Shows the dialog modally and returns its result: 1 after "Reload Now", 0 otherwise.
int run(Mode mode, QWidget *parent);

} // namespace InstallPrompt

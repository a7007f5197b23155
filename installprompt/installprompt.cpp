/*
 * Shows the dialog that asks to reload the taskbar after this build's applet was installed or
 * upgraded, and restarts the user shell unit when the user accepts. The applet is fixed at compile
 * time: INSTALL_PROMPT_PLUGIN_ID picks its row of texts, and an id with no row stops the build.
 * Texts are only marked for translation in the table and are translated when the dialog is built.
 */
#include "installprompt.h"

#include <DDialog>

#include <QCoreApplication>
#include <QLabel>
#include <QProcess>
#include <QStringList>

#include <iterator>
#include <string_view>
#include <utility>

#ifndef INSTALL_PROMPT_PLUGIN_ID
#error "INSTALL_PROMPT_PLUGIN_ID must be set by the build"
#endif
#ifndef INSTALL_PROMPT_SHELL_UNIT
#error "INSTALL_PROMPT_SHELL_UNIT must be set by the build"
#endif

namespace InstallPrompt {

namespace {

// This must match the context given to QT_TRANSLATE_NOOP in the table; otherwise translate() finds
// no entry and returns the untranslated source text.
constexpr char TranslationContext[] = "InstallPrompt";

// Holds the untranslated source strings as pointers to literals; they are translated only through
// translated().
struct AppletTexts
{
    const char *pluginId;
    const char *title;
    const char *installMessage;
    const char *upgradeMessage;
};

// Both applets' texts stay in one table so the translation tools see every one of them.
constexpr AppletTexts appletTexts[] = {
    {"org.deepin.ds.dock.tunebead", QT_TRANSLATE_NOOP("InstallPrompt", "Tunebead Plugin Notice"),
     QT_TRANSLATE_NOOP("InstallPrompt",
                       "The Tunebead plugin has been installed. To show music controls in the "
                       "taskbar, the taskbar needs to be reloaded. If you reload it now, the "
                       "Tunebead plugin will appear and be ready to use."),
     QT_TRANSLATE_NOOP("InstallPrompt",
                       "The Tunebead plugin has been updated. To keep it displayed and working "
                       "normally, the taskbar needs to be reloaded. If you reload it now, the "
                       "taskbar will recover shortly.")},
    {"org.deepin.ds.dock.gaugelet", QT_TRANSLATE_NOOP("InstallPrompt", "Gaugelet Plugin Notice"),
     QT_TRANSLATE_NOOP("InstallPrompt",
                       "The Gaugelet plugin has been installed. To show hardware monitoring in the "
                       "taskbar, the taskbar needs to be reloaded. If you reload it now, the "
                       "Gaugelet plugin will appear and be ready to use."),
     QT_TRANSLATE_NOOP("InstallPrompt",
                       "The Gaugelet plugin has been updated. To keep it displayed and working "
                       "normally, the taskbar needs to be reloaded. If you reload it now, the "
                       "taskbar will recover shortly.")},
};

constexpr const char *acceptText = QT_TRANSLATE_NOOP("InstallPrompt", "Reload Now");
constexpr const char *rejectText = QT_TRANSLATE_NOOP("InstallPrompt", "Later");

// Evaluated at compile time, it returns the table size to mean "not found". With two rows, an
// unknown id gives 2, which the static_assert below rejects.
constexpr std::size_t rowOfApplet(std::string_view pluginId)
{
    for (std::size_t row = 0; row < std::size(appletTexts); ++row) {
        if (pluginId == appletTexts[row].pluginId)
            return row;
    }
    return std::size(appletTexts);
}

constexpr std::size_t buildRow = rowOfApplet(INSTALL_PROMPT_PLUGIN_ID);
static_assert(buildRow < std::size(appletTexts), "the prompt has no texts for this applet");
constexpr const AppletTexts &buildTexts = appletTexts[buildRow];

QString translated(const char *text)
{
    return QCoreApplication::translate(TranslationContext, text);
}

QStringList daemonReloadArguments()
{
    // Both commands use "--user", so they act on the session's service manager rather than the
    // system's.
    return {QStringLiteral("--user"), QStringLiteral("daemon-reload")};
}

QStringList restartArguments()
{
    // INSTALL_PROMPT_SHELL_UNIT must expand to a string literal, because QStringLiteral accepts
    // only literals.
    return {QStringLiteral("--user"), QStringLiteral("restart"),
            QStringLiteral(INSTALL_PROMPT_SHELL_UNIT)};
}

#if INSTALL_PROMPT_WITH_THEME
// Accepts both the numeric and the named forms, ignoring case and surrounding blanks: " Dark "
// gives Dark. Anything else, including an empty value, gives nothing.
std::optional<ThemePreference> themePreferenceFromValue(const QString &value)
{
    static const std::pair<QString, ThemePreference> valueTable[] = {
        {QStringLiteral("2"), ThemePreference::Dark},
        {QStringLiteral("dark"), ThemePreference::Dark},
        {QStringLiteral("1"), ThemePreference::Light},
        {QStringLiteral("light"), ThemePreference::Light},
    };
    const QString normalized = value.trimmed().toLower();
    for (const auto &[text, preference] : valueTable) {
        if (normalized == text)
            return preference;
    }
    return std::nullopt;
}
#endif

} // namespace

// Only the exact lowercase words are accepted, so "Install" or " install" give nothing.
std::optional<Mode> parseMode(const QString &value)
{
    if (value == QLatin1String("install"))
        return Mode::Install;
    if (value == QLatin1String("upgrade"))
        return Mode::Upgrade;
    return std::nullopt;
}

// Picks the install or the upgrade message of this build's applet; the title and button texts are
// the same in both modes.
DialogText dialogTextForMode(Mode mode)
{
    const char *message =
        mode == Mode::Install ? buildTexts.installMessage : buildTexts.upgradeMessage;
    return {translated(buildTexts.title), translated(message), translated(acceptText),
            translated(rejectText)};
}

#if INSTALL_PROMPT_WITH_THEME
// D_THEME_TYPE is tried first, and D_DXCB_THEME counts only when the first is unset or not
// understood.
std::optional<ThemePreference> themePreferenceFromEnvironment()
{
    for (const char *variable : {"D_THEME_TYPE", "D_DXCB_THEME"}) {
        if (const auto preference = themePreferenceFromValue(qEnvironmentVariable(variable)))
            return preference;
    }
    return std::nullopt;
}
#endif

bool restartShell()
{
    // The reload must not hold the restart back, so neither waits for the other.
    const QString systemctl = QStringLiteral("systemctl");
    QProcess::startDetached(systemctl, daemonReloadArguments());
    // Only this start decides the return value; a daemon-reload that fails to start goes
    // unreported.
    return QProcess::startDetached(systemctl, restartArguments());
}

int run(Mode mode, QWidget *parent)
{
    using Dtk::Widget::DDialog;

    const DialogText texts = dialogTextForMode(mode);
    DDialog dialog(parent);
    dialog.setWindowTitle(texts.title);
    // The handler below decides; an automatic close would end the dialog with the button index.
    dialog.setOnButtonClickedClose(false);
    dialog.setContentLayoutContentsMargins(QMargins(24, 8, 24, 24));

    auto *label = new QLabel(texts.message, &dialog);
    label->setWordWrap(true);
    // Plain text, so a translated message that contains "<" is not read as markup.
    label->setTextFormat(Qt::PlainText);
    dialog.addContent(label);

    // addButton() returns the index that buttonClicked later reports, so the handler matches on
    // these indices rather than on the button texts.
    const int rejectIndex = dialog.addButton(texts.rejectText, false, DDialog::ButtonNormal);
    const int acceptIndex = dialog.addButton(texts.acceptText, true, DDialog::ButtonRecommend);

    // Set only by the accept button, so closing the dialog any other way never restarts the shell.
    bool accepted = false;
    QObject::connect(&dialog, &DDialog::buttonClicked, &dialog,
                     [&dialog, &accepted, acceptIndex, rejectIndex](int index, const QString &) {
                         if (index == acceptIndex) {
                             accepted = true;
                             dialog.accept();
                         } else if (index == rejectIndex) {
                             dialog.reject();
                         }
                     });

    const int result = dialog.exec();
    // The restart is started only after exec() has returned, once the dialog has closed.
    if (accepted && result == QDialog::Accepted)
        restartShell();
    // The caller gets the exec() result, QDialog::Accepted or Rejected, whatever the restart did.
    return result;
}

} // namespace InstallPrompt

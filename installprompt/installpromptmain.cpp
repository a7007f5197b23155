/*
 * Entry point of the install or upgrade prompt: it sets up the application, installs the Qt and
 * applet translations, reads --mode, applies a theme taken from the environment where the build
 * enables it, and hands over to InstallPrompt::run, whose result becomes the exit code.
 * Translations are installed before run builds its texts. A command line that cannot be parsed, or
 * that names no valid mode, exits with 2 and shows nothing.
 */
#include "installprompt.h"

#include <DApplication>
#if INSTALL_PROMPT_WITH_THEME
#include <DGuiApplicationHelper>
#endif

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

#ifndef INSTALL_PROMPT_APPLICATION_NAME
#error "INSTALL_PROMPT_APPLICATION_NAME must be set by the build"
#endif
#ifndef INSTALL_PROMPT_PLUGIN_ID
#error "INSTALL_PROMPT_PLUGIN_ID must be set by the build"
#endif
#ifndef INSTALL_PROMPT_TRANSLATIONS_DIR
#error "INSTALL_PROMPT_TRANSLATIONS_DIR must be set by the build"
#endif

namespace {

// Exit code of a command line the prompt cannot act on; no dialog is shown then.
constexpr int UnusableCommandLine = 2;

// A missing translation is not an error: the texts stay English.
void installTranslation(QTranslator &translator, const QString &baseName, const QString &directory)
{
    // Looks in directory for baseName, "_" and one of the system's UI language names, e.g.
    // qtbase_de.qm on a German system; when none loads, nothing is installed.
    if (translator.load(QLocale::system(), baseName, QStringLiteral("_"), directory))
        QCoreApplication::installTranslator(&translator);
}

#if INSTALL_PROMPT_WITH_THEME
void applyThemePreference()
{
    using Dtk::Gui::DGuiApplicationHelper;

    // When neither variable names a theme, nothing is changed and the toolkit's own choice stands.
    const auto preference = InstallPrompt::themePreferenceFromEnvironment();
    if (!preference)
        return;
    // Set before the palette type, so that the forced theme is not stored as the application's own
    // choice.
    DGuiApplicationHelper::setAttribute(DGuiApplicationHelper::DontSaveApplicationTheme, true);
    DGuiApplicationHelper::instance()->setPaletteType(
        *preference == InstallPrompt::ThemePreference::Dark ? DGuiApplicationHelper::DarkType
                                                            : DGuiApplicationHelper::LightType);
}
#endif

} // namespace

int main(int argc, char *argv[])
{
    Dtk::Widget::DApplication app(argc, argv);
    app.setApplicationName(QStringLiteral(INSTALL_PROMPT_APPLICATION_NAME));
    app.setOrganizationName(QStringLiteral("deepin"));

    QTranslator qtTranslator;
    installTranslation(qtTranslator, QStringLiteral("qtbase"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    QTranslator appletTranslator;
    installTranslation(appletTranslator, QStringLiteral(INSTALL_PROMPT_PLUGIN_ID),
                       QStringLiteral(INSTALL_PROMPT_TRANSLATIONS_DIR));

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption modeOption(QStringLiteral("mode"),
                                        QStringLiteral("Prompt mode: install or upgrade."),
                                        QStringLiteral("mode"));
    parser.addOption(modeOption);
    // The parser's own error exit would be 1, which means "reloaded" to whoever runs us; its
    // message stays as the parser would print it.
    if (!parser.parse(app.arguments())) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()),
                     qPrintable(parser.errorText()));
        return UnusableCommandLine;
    }
    // Reached only after a successful parse, so process() just handles --help here and its own
    // error exit cannot happen.
    parser.process(app);

    const auto mode = InstallPrompt::parseMode(parser.value(modeOption));
    if (!mode)
        return UnusableCommandLine;

#if INSTALL_PROMPT_WITH_THEME
    applyThemePreference();
#endif

    // The dialog has no parent; its 1 or 0 becomes the exit status.
    return InstallPrompt::run(*mode, nullptr);
}

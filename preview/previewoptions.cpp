/*
 * Turns the argument list into PreviewOptions or an error text. Help and version are printed here
 * and flagged as an early exit, positional arguments are rejected, and position and theme names
 * map through fixed tables. Dock size and wait must be whole numbers in range, the applet list is
 * deduplicated and falls back to two default ids, and at most one of --list, --status and
 * --screenshot picks the mode. --popup is checked last, against both the mode and the applets
 * shown.
 */
#include "previewoptions.h"

#include <dockenums.h>

#include <QCommandLineParser>
#include <QMap>

#include <cstdio>

namespace {

// These bounds for --dock-size also appear in its error message.
constexpr int kMinDockSize = 16;
constexpr int kMaxDockSize = 512;

// QMap keeps its keys sorted, so keysOf lists them as bottom|left|right|top, and the themes as
// dark|light, in error messages.
const QMap<QString, int> kPositions = {
    {QStringLiteral("top"), DockEnums::Top},
    {QStringLiteral("right"), DockEnums::Right},
    {QStringLiteral("bottom"), DockEnums::Bottom},
    {QStringLiteral("left"), DockEnums::Left},
};

const QMap<QString, int> kThemes = {
    {QStringLiteral("light"), DockEnums::Light},
    {QStringLiteral("dark"), DockEnums::Dark},
};

// A whole number in [low, high], or nullopt.
std::optional<int> boundedInt(const QString &text, int low, int high)
{
    bool ok = false;
    // A text that does not parse, or a value outside the bounds, gives nullopt; for example, "600"
    // against [16, 512] parses but is out of range.
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

QString keysOf(const QMap<QString, int> &table)
{
    return table.keys().join(QLatin1Char('|'));
}

struct Parser
{
    // Each option is a member, so the isSet and value calls after parsing can name it.
    QCommandLineParser parser;
    QCommandLineOption position{QStringLiteral("position"),
                                QStringLiteral("Dock edge: top, right, bottom (default) or left."),
                                QStringLiteral("edge")};
    QCommandLineOption theme{QStringLiteral("theme"),
                             QStringLiteral("Colour theme: light or dark (default: follow the "
                                            "desktop palette)."),
                             QStringLiteral("theme")};
    QCommandLineOption dockSize{QStringLiteral("dock-size"),
                                QStringLiteral("Dock thickness in px (default 48)."),
                                QStringLiteral("px")};
    QCommandLineOption applet{QStringLiteral("applet"),
                              QStringLiteral("Applet plugin id to show; repeatable (default: "
                                             "both of ours)."),
                              QStringLiteral("id")};
    QCommandLineOption list{QStringLiteral("list"),
                            QStringLiteral("List the packages found and why any was refused.")};
    QCommandLineOption screenshot{QStringLiteral("screenshot"),
                                  QStringLiteral("Render offscreen, write a PNG of the bar (or of "
                                                 "--popup's popup) to file and exit."),
                                  QStringLiteral("file")};
    QCommandLineOption wait{QStringLiteral("wait"),
                            QStringLiteral("Milliseconds to let applets settle before the "
                                           "screenshot (default 500)."),
                            QStringLiteral("ms")};
    QCommandLineOption popup{QStringLiteral("popup"),
                             QStringLiteral("With --screenshot: open this applet's popup and "
                                            "shoot it."),
                             QStringLiteral("id")};
    QCommandLineOption status{QStringLiteral("status"),
                              QStringLiteral("Headless: print one JSON line per applet with its "
                                             "properties every second.")};
    QCommandLineOption strict{QStringLiteral("strict"),
                              QStringLiteral("Exit with code 3 on any QML warning or error.")};

    Parser()
    {
        parser.setApplicationDescription(
            QStringLiteral("Shows dock applets as the Deepin dock would. Exit codes: 0 fine, 1 "
                           "no applet loads, 2 bad command line, 3 QML warning under --strict."));
        // These only register the options; parse does not act on them, which is why the caller
        // checks "help" and "version" itself.
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOptions(
            {position, theme, dockSize, applet, list, screenshot, wait, popup, status, strict});
    }
};

} // namespace

QStringList defaultPreviewApplets()
{
    return {QStringLiteral("org.deepin.ds.dock.tunebead"),
            QStringLiteral("org.deepin.ds.dock.gaugelet")};
}

std::optional<PreviewOptions> parsePreviewOptions(const QStringList &arguments, QString *error,
                                                  bool *exitEarly)
{
    Parser p;
    *exitEarly = false;
    // parse, unlike process, neither prints nor exits, so the error reaches the caller as text.
    if (!p.parser.parse(arguments)) {
        *error = p.parser.errorText();
        return std::nullopt;
    }
    // Help wins when both are set; either way the text goes to stdout, exitEarly is set and no
    // options are returned, which main turns into exit code 0.
    if (p.parser.isSet(QStringLiteral("help")) || p.parser.isSet(QStringLiteral("version"))) {
        const QString text =
            p.parser.isSet(QStringLiteral("help"))
                ? p.parser.helpText()
                : QStringLiteral("dock-preview %1\n").arg(QLatin1String(DOCK_PREVIEW_VERSION));
        std::fputs(qPrintable(text), stdout);
        *exitEarly = true;
        return std::nullopt;
    }
    if (!p.parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument \"%1\"")
                     .arg(p.parser.positionalArguments().constFirst());
        return std::nullopt;
    }

    PreviewOptions options;
    // An absent option leaves *out untouched, so the existing value stays; an unknown value fills
    // error, for example "--position takes bottom|left|right|top, not "up"".
    const auto fromTable = [&](const QCommandLineOption &option, const QMap<QString, int> &table,
                               int *out) {
        if (!p.parser.isSet(option))
            return true;
        const QString value = p.parser.value(option);
        if (!table.contains(value)) {
            *error = QStringLiteral("--%1 takes %2, not \"%3\"")
                         .arg(option.names().constFirst(), keysOf(table), value);
            return false;
        }
        *out = table.value(value);
        return true;
    };
    if (!fromTable(p.position, kPositions, &options.position))
        return std::nullopt;
    // Starting at -1 means a missing --theme leaves options.colorTheme untouched, since both table
    // values are only copied over when non-negative.
    int theme = -1;
    if (!fromTable(p.theme, kThemes, &theme))
        return std::nullopt;
    if (theme >= 0)
        options.colorTheme = theme;

    if (p.parser.isSet(p.dockSize)) {
        const std::optional<int> size =
            boundedInt(p.parser.value(p.dockSize), kMinDockSize, kMaxDockSize);
        if (!size) {
            *error = QStringLiteral("--dock-size takes a whole number of px from %1 to %2")
                         .arg(kMinDockSize)
                         .arg(kMaxDockSize);
            return std::nullopt;
        }
        options.dockSize = *size;
    }
    if (p.parser.isSet(p.wait)) {
        // The wait may be anything from 0 to 600000 ms.
        const std::optional<int> wait = boundedInt(p.parser.value(p.wait), 0, 600000);
        if (!wait) {
            *error = QStringLiteral("--wait takes a whole number of milliseconds");
            return std::nullopt;
        }
        options.waitMs = *wait;
    }

    // removeDuplicates keeps each first occurrence, so --applet a --applet b --applet a shows a
    // then b; with no --applet, the two default ids are used.
    options.applets = p.parser.values(p.applet);
    options.applets.removeDuplicates();
    if (options.applets.isEmpty())
        options.applets = defaultPreviewApplets();
    options.strict = p.parser.isSet(p.strict);
    // value gives an empty string when the option is absent, and the --popup checks below rely on
    // that.
    options.screenshotFile = p.parser.value(p.screenshot);
    options.popupApplet = p.parser.value(p.popup);

    // For example, --list --status gives modes 2 and an error; when none of the three is set,
    // options.mode keeps its initial value.
    const int modes = int(p.parser.isSet(p.list)) + int(p.parser.isSet(p.status)) +
                      int(p.parser.isSet(p.screenshot));
    if (modes > 1) {
        *error = QStringLiteral("--list, --status and --screenshot exclude each other");
        return std::nullopt;
    }
    if (p.parser.isSet(p.list))
        options.mode = PreviewOptions::Mode::List;
    else if (p.parser.isSet(p.status))
        options.mode = PreviewOptions::Mode::Status;
    else if (p.parser.isSet(p.screenshot))
        options.mode = PreviewOptions::Mode::Screenshot;

    // --popup is rejected outside screenshot mode, and it must name one of the applets after the
    // default is applied, so without --applet it must name a default id.
    if (!options.popupApplet.isEmpty() && options.mode != PreviewOptions::Mode::Screenshot) {
        *error = QStringLiteral("--popup needs --screenshot");
        return std::nullopt;
    }
    if (!options.popupApplet.isEmpty() && !options.applets.contains(options.popupApplet)) {
        *error = QStringLiteral("--popup names \"%1\", which is not among the applets shown")
                     .arg(options.popupApplet);
        return std::nullopt;
    }
    return options;
}

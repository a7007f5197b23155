/*
 * Tests the install prompt in two ways: in this process, by calling the InstallPrompt functions
 * directly and answering its dialog through PromptDriver, and as a separate process, by running
 * PROMPT_PROGRAM and the driven build PROMPT_DRIVEN_PROGRAM with a controlled environment. The
 * driven build prints the dialog's description as its first JSON line of standard output and then
 * performs PROMPT_DRIVER_ACTION. expectedBuild supplies the expected texts for the applet named by
 * PROMPT_TEST_BUILD. Every restart check puts a logging systemctl script into a FixtureTree and
 * waits until no copy of that script is running. It then compares the logged commands, in start
 * order, with reloadCommands.
 */
#include "fixturetree.h"
#include "installprompt.h"
#include "promptdriver.h"

#include <DDialog>
#include <DGuiApplicationHelper>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <optional>

#ifndef PROMPT_TEST_BUILD
#error "PROMPT_TEST_BUILD names the applet whose prompt this test checks"
#endif

using Dtk::Gui::DGuiApplicationHelper;
using Dtk::Widget::DDialog;
using InstallPrompt::Mode;

// QTest::addColumn and QFETCH can carry only registered meta types, so the mode, theme preference
// and their optional forms must be declared before any data table uses them.
Q_DECLARE_METATYPE(InstallPrompt::Mode)
#if INSTALL_PROMPT_WITH_THEME
Q_DECLARE_METATYPE(InstallPrompt::ThemePreference)
Q_DECLARE_METATYPE(std::optional<InstallPrompt::ThemePreference>)
#endif
Q_DECLARE_METATYPE(std::optional<InstallPrompt::Mode>)

namespace {

// The strings one language of the prompt must show: a title, one message for each mode, and the
// labels of the accepting and rejecting buttons.
struct PromptTexts
{
    QString title;
    QString installMessage;
    QString upgradeMessage;
    QString acceptText;
    QString rejectText;
};

// appliesTheme marks the build whose driven program applies the palette named by the environment
// and reports "dontSaveTheme"; for the other build that key must be absent from the description.
struct ExpectedBuild
{
    QString applicationName;
    bool appliesTheme;
    PromptTexts english;
    PromptTexts chinese;
};

// The table is built once, on first use; std::map::at throws std::out_of_range when
// PROMPT_TEST_BUILD names no entry, so an unknown build fails at the first test that asks rather
// than comparing against empty texts.
const ExpectedBuild &expectedBuild()
{
    static const std::map<QString, ExpectedBuild> builds{
        {QStringLiteral("tunebead"),
         {QStringLiteral("ds-tunebead-install-prompt"),
          true,
          {QStringLiteral("Tunebead Plugin Notice"),
           QStringLiteral("The Tunebead plugin has been installed. To show music controls in the "
                          "taskbar, the taskbar needs to be reloaded. If you reload it now, the "
                          "Tunebead plugin will appear and be ready to use."),
           QStringLiteral("The Tunebead plugin has been updated. To keep it displayed and working "
                          "normally, the taskbar needs to be reloaded. If you reload it now, the "
                          "taskbar will recover shortly."),
           QStringLiteral("Reload Now"), QStringLiteral("Later")},
          {QStringLiteral("Tunebead 插件提示"),
           QStringLiteral("Tunebead 插件已安装。需要重新加载任务栏才能在任务栏中显示音乐控件。"
                          "立即重新加载后，Tunebead 插件将会出现并可以使用。"),
           QStringLiteral("Tunebead 插件已更新。需要重新加载任务栏才能使其保持显示并正常工作。"
                          "立即重新加载后，任务栏将很快恢复。"),
           QStringLiteral("立即重新加载"), QStringLiteral("稍后")}}},
        {QStringLiteral("gaugelet"),
         {QStringLiteral("ds-gaugelet-install-prompt"),
          false,
          {QStringLiteral("Gaugelet Plugin Notice"),
           QStringLiteral("The Gaugelet plugin has been installed. To show hardware monitoring in "
                          "the taskbar, the taskbar needs to be reloaded. If you reload it now, "
                          "the Gaugelet plugin will appear and be ready to use."),
           QStringLiteral("The Gaugelet plugin has been updated. To keep it displayed and working "
                          "normally, the taskbar needs to be reloaded. If you reload it now, the "
                          "taskbar will recover shortly."),
           QStringLiteral("Reload Now"), QStringLiteral("Later")},
          {QStringLiteral("Gaugelet 插件提示"),
           QStringLiteral("Gaugelet 插件已安装。需要重新加载任务栏才能在任务栏中显示硬件监控。"
                          "立即重新加载后，Gaugelet 插件将会出现并可以使用。"),
           QStringLiteral("Gaugelet 插件已更新。需要重新加载任务栏才能使其保持显示并正常工作。"
                          "立即重新加载后，任务栏将很快恢复。"),
           QStringLiteral("立即重新加载"), QStringLiteral("稍后")}}},
    };
    return builds.at(QStringLiteral(PROMPT_TEST_BUILD));
}

// Only the exact word "install" selects the install message; any other mode string, the empty one
// included, yields the upgrade message.
QString messageFor(const PromptTexts &texts, const QString &mode)
{
    return mode == QLatin1String("install") ? texts.installMessage : texts.upgradeMessage;
}

// The argument lines the logging script must record, in the order they must start: the daemon
// reload first, then the restart of PROMPT_SHELL_UNIT; commandsInStartOrder drops the pid, so
// these compare with what remains of each line.
QStringList reloadCommands()
{
    return {QStringLiteral("--user daemon-reload"),
            QStringLiteral("--user restart ") + QStringLiteral(PROMPT_SHELL_UNIT)};
}

// The bound, 20 s, both for a child program to finish and for detached systemctl runs to
// disappear; a dialog left waiting for input fails by timing out instead of hanging the suite.
constexpr int ProgramTimeoutMs = 20000;

// The stand-in records its pid with its arguments: detached commands race to the log, and
// their pids tell the order in which they were started.
QByteArray recordingSystemctl(const QString &log)
{
    // `$$` is the shell's own pid and `$*` the arguments joined by single spaces, so each run
    // appends a line such as "4242 --user daemon-reload"; the log file exists only once at least
    // one run has appended to it.
    return "#!/bin/sh\necho \"$$ $*\" >> '" + log.toLocal8Bit() + "'\n";
}

// The pid at which the kernel wraps round. When the file cannot be read or holds no positive
// number, 2^22 (4194304) is used instead.
qint64 pidRange()
{
    QFile file(QStringLiteral("/proc/sys/kernel/pid_max"));
    const qint64 max = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    return max > 0 ? max : qint64(1) << 22;
}

// Pids grow in fork order and wrap round at pid_max, so each is ordered by how far it lies
// ahead of the first one logged, counted round the wrap; a plain pid order breaks there.
QStringList commandsInStartOrder(const QString &log)
{
    QFile file(log);
    // A missing log yields no commands, the same as an empty one, so callers wait for
    // startedProgramsEnded before reading it.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<std::pair<qint64, QString>> started;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const qsizetype space = line.indexOf(' ');
        // Only lines whose space comes after at least one character are kept, which drops the
        // empty piece after the final newline.
        if (space > 0)
            started.append(
                {line.left(space).toLongLong(), QString::fromLocal8Bit(line.mid(space + 1))});
    }
    if (started.isEmpty())
        return {};
    // Example with a range of 32768 and a first pid of 32760: pid 5 gives ((5 - 32760) % 32768 +
    // 32768) % 32768 = 13, below 16384, so it sorts 13 after the first; pid 32750 gives 32758,
    // above half the range, so it becomes -10 and sorts before it.
    const qint64 range = pidRange();
    const qint64 reference = started.first().first;
    std::map<qint64, QString> byDistance;
    for (const auto &[pid, command] : std::as_const(started)) {
        // C++ `%` keeps the sign of the dividend, so the range is added before taking the
        // remainder a second time, which puts every distance in [0, range).
        const qint64 ahead = ((pid - reference) % range + range) % range;
        // A distance within half the range ahead counts as started later, and anything further
        // counts as started earlier. Two entries at the same distance keep only the first, because
        // emplace does not replace.
        byDistance.emplace(ahead < range / 2 ? ahead : ahead - range, command);
    }
    QStringList commands;
    for (const auto &[distance, command] : byDistance)
        commands.append(command);
    return commands;
}

// Counts the processes whose argument list contains the program's path as one whole argument; a
// script run through its interpreter shows its path there. /proc entries without a readable
// cmdline are skipped, as are the non-process ones.
int runningInstancesOf(const QString &program)
{
    // cmdline holds NUL-separated bytes in the local file name encoding, so the path is encoded
    // the same way before whole arguments are compared.
    const QByteArray path = QFile::encodeName(program);
    int running = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').contains(path))
            ++running;
    }
    return running;
}

// Once the prompt has decided (its run returned, its process ended), every program it started
// detached has been executed; when none of them runs any more, all of them have logged. This is
// what tells "nothing was started" from "nothing has logged yet".
bool startedProgramsEnded(const QString &program)
{
    // qWaitFor keeps processing events while it polls and returns false once the 20 s pass with a
    // copy still running. A path that was never created counts zero at once, so the "no systemctl"
    // cases pass immediately.
    return QTest::qWaitFor([&program] { return runningInstancesOf(program) == 0; },
                           ProgramTimeoutMs);
}

// finished is false only when the program outlived ProgramTimeoutMs and was killed. exitCode stays
// -1 then and after a crash. dialog is the first line of standard output read as JSON, and it is
// an empty object when that line is not JSON.
struct ProgramRun
{
    bool finished = false;
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
    QJsonObject dialog;
};

// Taken inside the dialog handler while the dialog is alive and compared after runDialog returns,
// because QTest's check macros return only from the enclosing function, which inside the handler
// would be the lambda.
struct DialogSnapshot
{
    QString windowTitle;
    QMargins margins;
    int contentCount = 0;
    QString labelText;
    bool wordWrap = false;
    Qt::TextFormat textFormat = Qt::AutoText;
    Qt::Alignment alignment;
    QStringList buttonTexts;
    QList<DDialog::ButtonType> buttonTypes;
    QList<bool> buttonDefaults;
    bool closesOnClick = true;
};

DialogSnapshot snapshotOf(const DDialog &dialog)
{
    DialogSnapshot snapshot;
    snapshot.windowTitle = dialog.windowTitle();
    snapshot.margins = dialog.contentLayoutContentsMargins();
    snapshot.contentCount = int(dialog.contents().size());
    // With no content widget, value(0) gives null and the cast fails, so the label fields keep
    // their defaults and the comparisons on them fail.
    if (auto *label = qobject_cast<QLabel *>(dialog.contents().value(0))) {
        snapshot.labelText = label->text();
        snapshot.wordWrap = label->wordWrap();
        snapshot.textFormat = label->textFormat();
        snapshot.alignment = label->alignment();
    }
    for (int index = 0; index < dialog.buttonCount(); ++index) {
        // A button that is not a QPushButton has no default flag, so it is recorded as not default
        // while its text and type are still taken.
        auto *button = qobject_cast<QPushButton *>(dialog.getButton(index));
        snapshot.buttonTexts.append(dialog.getButton(index)->text());
        snapshot.buttonTypes.append(dialog.buttonType(index));
        snapshot.buttonDefaults.append(button && button->isDefault());
    }
    snapshot.closesOnClick = dialog.onButtonClickedClose();
    return snapshot;
}

} // namespace

// The in-process tests come first in the slot list, then the tests that start the prompt program
// as a child with a chosen environment and command line.
class TestInstallPrompt : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parsesOnlyExactModes_data();
    void parsesOnlyExactModes();
    void textsFollowTheMode_data();
    void textsFollowTheMode();
#if INSTALL_PROMPT_WITH_THEME
    void themePreferenceFollowsEnvironment_data();
    void themePreferenceFollowsEnvironment();
#endif

    void dialogShowsTextsAndButtons_data();
    void dialogShowsTextsAndButtons();
    void choiceDecidesResultAndRestart_data();
    void choiceDecidesResultAndRestart();
    void ignoresOtherButtonIndices();
    void restartReportsWhetherItStarted_data();
    void restartReportsWhetherItStarted();

    void programRejectsUnusableCommandLine_data();
    void programRejectsUnusableCommandLine();
    void programShowsHelp();
    void programRunsDialogAndRestart_data();
    void programRunsDialogAndRestart();
    void programSpeaksChineseInChineseLocale_data();
    void programSpeaksChineseInChineseLocale();
    void programPaletteFollowsEnvironment_data();
    void programPaletteFollowsEnvironment();

private:
    // Runs the dialog in this process, hands it to `inspect`, then performs `action`.
    int runDialog(Mode mode, const QString &action,
                  const std::function<void(DDialog &)> &inspect = {});
    ProgramRun runProgram(const QString &program, const QStringList &arguments,
                          const QProcessEnvironment &environment);
    QProcessEnvironment programEnvironment(const QByteArray &locale, const QString &action,
                                           const QHash<QString, QString> &extra = {});
};

// performed stays false when the dialog never ran modally or the driver did not know the action;
// the result is then -1, which differs from the 0 and 1 the dialog returns for a real choice.
int TestInstallPrompt::runDialog(Mode mode, const QString &action,
                                 const std::function<void(DDialog &)> &inspect)
{
    bool performed = false;
    PromptDriver::whenDialogShown([&](DDialog &dialog) {
        if (inspect)
            inspect(dialog);
        performed = PromptDriver::perform(dialog, action);
    });
    // A dialog that ignores the action must not hang the test.
    QTimer watchdog;
    // The watchdog is local and single-shot: after 10 s it hides whatever modal widget is active,
    // and it is destroyed on return, so it can never fire into a later test.
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, this, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->hide();
    });
    watchdog.start(10000);
    const int result = InstallPrompt::run(mode, nullptr);
    // The dialog's result counts only when the action was really performed; otherwise a dialog
    // closed by the watchdog could pass as the user's choice.
    if (!performed)
        return -1;
    return result;
}

// systemEnvironment is read at the call, so variables changed in this process beforehand, such as
// the fixture's PATH, reach the child. The language and theme variables inherited from the session
// are removed so that only the values set here decide the outcome.
QProcessEnvironment TestInstallPrompt::programEnvironment(const QByteArray &locale,
                                                          const QString &action,
                                                          const QHash<QString, QString> &extra)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *variable : {"LANGUAGE", "LC_MESSAGES", "D_THEME_TYPE", "D_DXCB_THEME"})
        environment.remove(QLatin1String(variable));
    environment.insert(QStringLiteral("LANG"), QString::fromLatin1(locale));
    environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
    // With an empty action the variable stays unset, and the hook linked into the driven build
    // then does not touch the dialog; the plain program has no hook either way.
    if (!action.isEmpty())
        environment.insert(QStringLiteral("PROMPT_DRIVER_ACTION"), action);
    // The extra variables are inserted last, so they override anything set or removed above.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        environment.insert(it.key(), it.value());
    return environment;
}

ProgramRun TestInstallPrompt::runProgram(const QString &program, const QStringList &arguments,
                                         const QProcessEnvironment &environment)
{
    ProgramRun run;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    run.finished = process.waitForFinished(ProgramTimeoutMs);
    // After a kill the output is not read, so a timed-out run reports finished false with empty
    // output, errors and dialog.
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    // The hook prints the description before it performs the action, so it is always the first
    // line. The plain program's output, such as help text, parses to an empty object.
    const QByteArray firstLine = run.output.split('\n').value(0);
    run.dialog = QJsonDocument::fromJson(firstLine).object();
    return run;
}

// Only the exact lowercase words parse: capitals, surrounding blanks, the empty string and other
// words all yield no mode.
void TestInstallPrompt::parsesOnlyExactModes_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<std::optional<Mode>>("expected");

    QTest::newRow("install") << QStringLiteral("install") << std::optional(Mode::Install);
    QTest::newRow("upgrade") << QStringLiteral("upgrade") << std::optional(Mode::Upgrade);
    QTest::newRow("capitalised") << QStringLiteral("Install") << std::optional<Mode>();
    QTest::newRow("upper case") << QStringLiteral("UPGRADE") << std::optional<Mode>();
    QTest::newRow("trailing blank") << QStringLiteral("install ") << std::optional<Mode>();
    QTest::newRow("leading blank") << QStringLiteral(" upgrade") << std::optional<Mode>();
    QTest::newRow("empty") << QString() << std::optional<Mode>();
    QTest::newRow("other word") << QStringLiteral("reinstall") << std::optional<Mode>();
}

void TestInstallPrompt::parsesOnlyExactModes()
{
    QFETCH(QString, value);
    QFETCH(std::optional<Mode>, expected);

    QCOMPARE(InstallPrompt::parseMode(value), expected);
}

// These two rows also feed dialogShowsTextsAndButtons, so a new column here must be fetched there
// too.
void TestInstallPrompt::textsFollowTheMode_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QString>("message");

    const PromptTexts &english = expectedBuild().english;
    QTest::newRow("install") << Mode::Install << english.installMessage;
    QTest::newRow("upgrade") << Mode::Upgrade << english.upgradeMessage;
}

void TestInstallPrompt::textsFollowTheMode()
{
    QFETCH(Mode, mode);
    QFETCH(QString, message);

    const PromptTexts &english = expectedBuild().english;
    const InstallPrompt::DialogText texts = InstallPrompt::dialogTextForMode(mode);
    QCOMPARE(texts.title, english.title);
    QCOMPARE(texts.message, message);
    QCOMPARE(texts.acceptText, english.acceptText);
    QCOMPARE(texts.rejectText, english.rejectText);
}

#if INSTALL_PROMPT_WITH_THEME
// The rows set the rules: D_THEME_TYPE is consulted before D_DXCB_THEME, values are trimmed and
// compared without case, "dark" or "2" mean Dark and "light" or "1" mean Light. An unrecognised
// first value falls through to the second; a recognised first value wins.
void TestInstallPrompt::themePreferenceFollowsEnvironment_data()
{
    using InstallPrompt::ThemePreference;
    using Preference = std::optional<ThemePreference>;
    QTest::addColumn<QByteArray>("themeType");
    QTest::addColumn<QByteArray>("dxcbTheme");
    QTest::addColumn<Preference>("expected");

    QTest::newRow("both unset") << QByteArray() << QByteArray() << Preference();
    QTest::newRow("dark") << QByteArray("dark") << QByteArray()
                          << Preference(ThemePreference::Dark);
    QTest::newRow("DARK with blanks")
        << QByteArray("  DARK\t") << QByteArray() << Preference(ThemePreference::Dark);
    QTest::newRow("2") << QByteArray("2") << QByteArray() << Preference(ThemePreference::Dark);
    QTest::newRow("Light") << QByteArray("Light") << QByteArray()
                           << Preference(ThemePreference::Light);
    QTest::newRow("1 with blanks")
        << QByteArray(" 1 ") << QByteArray() << Preference(ThemePreference::Light);
    QTest::newRow("second variable 1")
        << QByteArray() << QByteArray("1") << Preference(ThemePreference::Light);
    QTest::newRow("second variable dark")
        << QByteArray() << QByteArray("dark") << Preference(ThemePreference::Dark);
    QTest::newRow("unrecognised first falls through")
        << QByteArray("purple") << QByteArray("2") << Preference(ThemePreference::Dark);
    QTest::newRow("first wins") << QByteArray("light") << QByteArray("dark")
                                << Preference(ThemePreference::Light);
    QTest::newRow("both unrecognised") << QByteArray("3") << QByteArray("darker") << Preference();
    QTest::newRow("blanks only") << QByteArray("   ") << QByteArray() << Preference();
}

void TestInstallPrompt::themePreferenceFollowsEnvironment()
{
    QFETCH(QByteArray, themeType);
    QFETCH(QByteArray, dxcbTheme);
    QFETCH(std::optional<InstallPrompt::ThemePreference>, expected);

    FixtureTree fixture;
    fixture.setEnv("D_THEME_TYPE", themeType);
    fixture.setEnv("D_DXCB_THEME", dxcbTheme);
    QCOMPARE(InstallPrompt::themePreferenceFromEnvironment(), expected);
}
#endif

void TestInstallPrompt::dialogShowsTextsAndButtons_data()
{
    // Reuses the install and upgrade rows, so the dialog is checked against the same message the
    // text function returns.
    textsFollowTheMode_data();
}

void TestInstallPrompt::dialogShowsTextsAndButtons()
{
    QFETCH(Mode, mode);
    QFETCH(QString, message);

    DialogSnapshot shown;
    // Escape must end the dialog with 0. The -1 that runDialog returns when the handler never ran
    // also fails this comparison, so the snapshot is known to be filled.
    QCOMPARE(runDialog(mode, QStringLiteral("escape"),
                       [&shown](DDialog &dialog) { shown = snapshotOf(dialog); }),
             0);

    const PromptTexts &english = expectedBuild().english;
    QCOMPARE(shown.windowTitle, english.title);
    // Expects the reject button at index 0 and the accept button at index 1, marked recommended
    // and default, and buttons that do not close the dialog by themselves, so the prompt decides
    // each click itself.
    QCOMPARE(shown.margins, QMargins(24, 8, 24, 24));
    QCOMPARE(shown.contentCount, 1);
    QCOMPARE(shown.labelText, message);
    QVERIFY(shown.wordWrap);
    QCOMPARE(shown.textFormat, Qt::PlainText);
    // A default-constructed QLabel gives the alignment a label has when none is set, so this
    // checks that the prompt sets none.
    QCOMPARE(shown.alignment, QLabel().alignment());
    QCOMPARE(shown.buttonTexts, QStringList({english.rejectText, english.acceptText}));
    QCOMPARE(shown.buttonTypes,
             QList<DDialog::ButtonType>({DDialog::ButtonNormal, DDialog::ButtonRecommend}));
    QCOMPARE(shown.buttonDefaults, QList<bool>({false, true}));
    QVERIFY(!shown.closesOnClick);
}

void TestInstallPrompt::choiceDecidesResultAndRestart_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("commands");

    // Index 0 is "Later" and 1 is "Reload Now"; only accepting returns 1 and starts both commands.
    // Escape and closing the window count as rejecting.
    QTest::newRow("Later") << QStringLiteral("click:0") << 0 << QStringList();
    QTest::newRow("Reload Now") << QStringLiteral("click:1") << 1 << reloadCommands();
    QTest::newRow("Escape") << QStringLiteral("escape") << 0 << QStringList();
    QTest::newRow("window closed") << QStringLiteral("close") << 0 << QStringList();
}

void TestInstallPrompt::choiceDecidesResultAndRestart()
{
    QFETCH(QString, action);
    QFETCH(int, result);
    QFETCH(QStringList, commands);

    FixtureTree fixture;
    const QString log = fixture.path(QStringLiteral("systemctl.log"));
    const QString systemctl =
        fixture.addProgram(QStringLiteral("systemctl"), recordingSystemctl(log));
    QVERIFY(!systemctl.isEmpty());

    QCOMPARE(runDialog(Mode::Install, action), result);
    // The restart commands run detached, so the log is read only after no copy of the script runs
    // any more; otherwise an empty log could just mean nothing had logged yet.
    QVERIFY(startedProgramsEnded(systemctl));
    QCOMPARE(commandsInStartOrder(log), commands);
}

// Emits clicks at -1 and at 2, one past the two buttons. The dialog must stay shown and start
// nothing, and Escape then ends it with 0.
void TestInstallPrompt::ignoresOtherButtonIndices()
{
    FixtureTree fixture;
    const QString log = fixture.path(QStringLiteral("systemctl.log"));
    const QString systemctl =
        fixture.addProgram(QStringLiteral("systemctl"), recordingSystemctl(log));
    QVERIFY(!systemctl.isEmpty());

    bool stillShown = false;
    const int result = runDialog(Mode::Upgrade, QStringLiteral("escape"), [&](DDialog &dialog) {
        Q_EMIT dialog.buttonClicked(-1, QString());
        Q_EMIT dialog.buttonClicked(2, QStringLiteral("Reload Now"));
        stillShown = dialog.isVisible();
    });
    QVERIFY(stillShown);
    QCOMPARE(result, 0);
    QVERIFY(startedProgramsEnded(systemctl));
    // The script creates the log only by appending to it, so a missing file shows it never ran.
    QVERIFY(!QFile::exists(log));
}

void TestInstallPrompt::restartReportsWhetherItStarted_data()
{
    QTest::addColumn<bool>("systemctlOnPath");
    QTest::addColumn<QStringList>("commands");

    QTest::newRow("systemctl found") << true << reloadCommands();
    QTest::newRow("no systemctl") << false << QStringList();
}

// restartShell must report whether it could start systemctl. With PATH naming an empty directory
// it finds none, returns false and logs nothing.
void TestInstallPrompt::restartReportsWhetherItStarted()
{
    QFETCH(bool, systemctlOnPath);
    QFETCH(QStringList, commands);

    FixtureTree fixture;
    const QString log = fixture.path(QStringLiteral("systemctl.log"));
    if (systemctlOnPath)
        fixture.addProgram(QStringLiteral("systemctl"), recordingSystemctl(log));
    else
        fixture.setEnv("PATH", fixture.path(QStringLiteral("empty")).toLocal8Bit());

    QCOMPARE(InstallPrompt::restartShell(), systemctlOnPath);
    // In the "no systemctl" row this path never exists, so the wait succeeds at once and the log
    // stays absent.
    QVERIFY(startedProgramsEnded(fixture.path(QStringLiteral("bin/systemctl"))));
    QCOMPARE(commandsInStartOrder(log), commands);
}

void TestInstallPrompt::programRejectsUnusableCommandLine_data()
{
    // Every row must exit with 2 and print nothing on standard output. Only the two rows the
    // parser itself rejects also check standard error.
    QTest::addColumn<QStringList>("arguments");
    // What the parser itself reports, after the program's name; empty when it accepts the line.
    QTest::addColumn<QByteArray>("parserError");

    QTest::newRow("no arguments") << QStringList() << QByteArray();
    QTest::newRow("Install") << QStringList{QStringLiteral("--mode"), QStringLiteral("Install")}
                             << QByteArray();
    QTest::newRow("install and blank")
        << QStringList{QStringLiteral("--mode"), QStringLiteral("install ")} << QByteArray();
    QTest::newRow("unknown mode") << QStringList{QStringLiteral("--mode=reinstall")}
                                  << QByteArray();
    QTest::newRow("mode without value")
        << QStringList{QStringLiteral("--mode")} << QByteArray("Missing value after '--mode'.");
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("--moda"), QStringLiteral("install")}
        << QByteArray("Unknown option 'moda'.");
}

void TestInstallPrompt::programRejectsUnusableCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, parserError);

    // A dialog would wait for a user that never comes: finishing at all shows there was none.
    const ProgramRun run =
        runProgram(QStringLiteral(PROMPT_PROGRAM), arguments, programEnvironment("C", QString()));
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.output.isEmpty());
    if (!parserError.isEmpty()) {
        // The parser's message is prefixed with the application name and ": ", as in
        // "ds-tunebead-install-prompt: Unknown option 'moda'.".
        const QByteArray line = expectedBuild().applicationName.toUtf8() + ": " + parserError;
        QVERIFY2(run.errors.contains(line), run.errors.constData());
    }
}

// Help goes to standard output with exit code 0 and lists the mode option with its value name and
// description.
void TestInstallPrompt::programShowsHelp()
{
    const ProgramRun run = runProgram(QStringLiteral(PROMPT_PROGRAM), {QStringLiteral("--help")},
                                      programEnvironment("C", QString()));
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.output.contains("--mode <mode>"), run.output.constData());
    QVERIFY2(run.output.contains("Prompt mode: install or upgrade."), run.output.constData());
    QVERIFY2(run.output.contains("--help"), run.output.constData());
}

void TestInstallPrompt::programRunsDialogAndRestart_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("systemctlOnPath");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("commands");

    // Each row gives the mode, the action, whether a systemctl script is on PATH, the expected
    // exit code (1 for accepting, 0 otherwise) and the commands expected in the log.
    QTest::newRow("install, Reload Now")
        << QStringLiteral("install") << QStringLiteral("click:1") << true << 1 << reloadCommands();
    QTest::newRow("upgrade, Reload Now")
        << QStringLiteral("upgrade") << QStringLiteral("click:1") << true << 1 << reloadCommands();
    // The choice is what the exit code reports, not whether systemctl could be started.
    QTest::newRow("Reload Now, no systemctl")
        << QStringLiteral("install") << QStringLiteral("click:1") << false << 1 << QStringList();
    QTest::newRow("install, Later")
        << QStringLiteral("install") << QStringLiteral("click:0") << true << 0 << QStringList();
    QTest::newRow("upgrade, Escape")
        << QStringLiteral("upgrade") << QStringLiteral("escape") << true << 0 << QStringList();
    QTest::newRow("install, window closed")
        << QStringLiteral("install") << QStringLiteral("close") << true << 0 << QStringList();
}

void TestInstallPrompt::programRunsDialogAndRestart()
{
    QFETCH(QString, mode);
    QFETCH(QString, action);
    QFETCH(bool, systemctlOnPath);
    QFETCH(int, exitCode);
    QFETCH(QStringList, commands);

    FixtureTree fixture;
    const QString log = fixture.path(QStringLiteral("systemctl.log"));
    if (systemctlOnPath)
        QVERIFY(
            !fixture.addProgram(QStringLiteral("systemctl"), recordingSystemctl(log)).isEmpty());
    else
        fixture.setEnv("PATH", fixture.path(QStringLiteral("empty")).toLocal8Bit());

    // Only the driven build reads PROMPT_DRIVER_ACTION, and without it the dialog would wait until
    // the timeout.
    const ProgramRun run =
        runProgram(QStringLiteral(PROMPT_DRIVEN_PROGRAM), {QStringLiteral("--mode"), mode},
                   programEnvironment("C", action));
    QVERIFY2(run.finished, "the dialog did not end");
    QCOMPARE(run.exitCode, exitCode);

    const ExpectedBuild &build = expectedBuild();
    // The description must carry the application and organisation names the program sets, and the
    // English title and message for the mode, since the locale is "C".
    QCOMPARE(run.dialog.value(QStringLiteral("application")).toString(), build.applicationName);
    QCOMPARE(run.dialog.value(QStringLiteral("organization")).toString(), QStringLiteral("deepin"));
    QCOMPARE(run.dialog.value(QStringLiteral("title")).toString(), build.english.title);
    QCOMPARE(run.dialog.value(QStringLiteral("message")).toString(),
             messageFor(build.english, mode));

    QVERIFY(startedProgramsEnded(fixture.path(QStringLiteral("bin/systemctl"))));
    QCOMPARE(commandsInStartOrder(log), commands);
}

void TestInstallPrompt::programSpeaksChineseInChineseLocale_data()
{
    QTest::addColumn<QString>("mode");

    QTest::newRow("install") << QStringLiteral("install");
    QTest::newRow("upgrade") << QStringLiteral("upgrade");
}

// With LANG and LC_ALL set to zh_CN.UTF-8, the title, message and both button labels must come
// from the Chinese table, with the rejecting button first.
void TestInstallPrompt::programSpeaksChineseInChineseLocale()
{
    QFETCH(QString, mode);

    const ProgramRun run =
        runProgram(QStringLiteral(PROMPT_DRIVEN_PROGRAM), {QStringLiteral("--mode"), mode},
                   programEnvironment("zh_CN.UTF-8", QStringLiteral("escape")));
    QVERIFY2(run.finished, "the dialog did not end");
    QCOMPARE(run.exitCode, 0);

    const PromptTexts &chinese = expectedBuild().chinese;
    QCOMPARE(run.dialog.value(QStringLiteral("title")).toString(), chinese.title);
    QCOMPARE(run.dialog.value(QStringLiteral("message")).toString(), messageFor(chinese, mode));
    QCOMPARE(run.dialog.value(QStringLiteral("buttons")).toArray(),
             QJsonArray({chinese.rejectText, chinese.acceptText}));
}

// The palette column holds DGuiApplicationHelper colour types. A value of 0 means no palette is
// expected, so even the theming build must show the default colour.
void TestInstallPrompt::programPaletteFollowsEnvironment_data()
{
    QTest::addColumn<QString>("themeType");
    QTest::addColumn<QString>("dxcbTheme");
    // The palette the media build shows; the other build always shows the default one.
    QTest::addColumn<int>("mediaPalette");

    const int dark = DGuiApplicationHelper::DarkType;
    const int light = DGuiApplicationHelper::LightType;
    const int none = DGuiApplicationHelper::UnknownType;
    QTest::newRow("DARK with blanks") << QStringLiteral(" DARK ") << QString() << dark;
    QTest::newRow("second variable 1") << QString() << QStringLiteral("1") << light;
    QTest::newRow("unrecognised first, second dark")
        << QStringLiteral("sepia") << QStringLiteral("dark") << dark;
    QTest::newRow("neither set") << QString() << QString() << none;
}

void TestInstallPrompt::programPaletteFollowsEnvironment()
{
    QFETCH(QString, themeType);
    QFETCH(QString, dxcbTheme);
    QFETCH(int, mediaPalette);

    // The Window colour's name, in "#rrggbb" form, from DTK's standard palette for a colour type;
    // this is what the description's "window" field is compared with.
    const auto windowColour = [](int type) {
        const auto colorType = DGuiApplicationHelper::ColorType(type);
        return DGuiApplicationHelper::standardPalette(colorType).color(QPalette::Window).name();
    };
    // A first run without any theme variable gives the default window colour, the baseline for
    // every row.
    const ProgramRun plain =
        runProgram(QStringLiteral(PROMPT_DRIVEN_PROGRAM), {QStringLiteral("--mode=install")},
                   programEnvironment("C", QStringLiteral("escape")));
    QVERIFY2(plain.finished, "the dialog did not end");
    const QString defaultColour = plain.dialog.value(QStringLiteral("window")).toString();
    // Only distinct colours tell which palette was applied.
    QVERIFY(!defaultColour.isEmpty());
    // The set keeps three entries only when the default, dark and light window colours all differ.
    QCOMPARE(QSet<QString>({defaultColour, windowColour(DGuiApplicationHelper::DarkType),
                            windowColour(DGuiApplicationHelper::LightType)})
                 .size(),
             3);

    QHash<QString, QString> theme;
    if (!themeType.isEmpty())
        theme.insert(QStringLiteral("D_THEME_TYPE"), themeType);
    if (!dxcbTheme.isEmpty())
        theme.insert(QStringLiteral("D_DXCB_THEME"), dxcbTheme);
    const ProgramRun run =
        runProgram(QStringLiteral(PROMPT_DRIVEN_PROGRAM), {QStringLiteral("--mode=install")},
                   programEnvironment("C", QStringLiteral("escape"), theme));
    QVERIFY2(run.finished, "the dialog did not end");
    QCOMPARE(run.exitCode, 0);

    // themed holds only for the theming build with a palette expected. The other build must show
    // the default colour whatever the environment says, and must not report the key at all.
    const bool themed = expectedBuild().appliesTheme && mediaPalette != 0;
    const QString expected = themed ? windowColour(mediaPalette) : defaultColour;
    QCOMPARE(run.dialog.value(QStringLiteral("window")).toString(), expected);
    if (expectedBuild().appliesTheme)
        QCOMPARE(run.dialog.value(QStringLiteral("dontSaveTheme")).toBool(), themed);
    else
        QVERIFY(!run.dialog.contains(QStringLiteral("dontSaveTheme")));
}

QTEST_MAIN(TestInstallPrompt)
#include "tst_installprompt.moc"

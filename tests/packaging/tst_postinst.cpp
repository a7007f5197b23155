/*
 * Runs each applet package's postinst with sh, as dpkg would, inside a fresh FixtureTree for every
 * row. Scripted loginctl, runuser and prompt programs are added to the tree first. loginctl serves
 * sessions from files under sessions/, runuser checks and drops its user arguments and runs the
 * rest, and the prompt appends one line describing its arguments and environment to the prompts
 * file. Each row then checks that postinst exits 0 in time, prints one line per offer, and starts
 * exactly the expected prompts, in any order.
 */
#include "fixturetree.h"
#include "testenvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <signal.h>

namespace {

// Built once on first call; the data rows use these names in "ds-%1-install-prompt" and
// "debian/dde-dock-%1.postinst".
const QStringList &packages()
{
    static const QStringList names{QStringLiteral("tunebead"), QStringLiteral("gaugelet")};
    return names;
}

// loginctl show-session output, with the members our script does not look at as well.
QByteArray session(const QByteArray &user, const QByteArray &uid, const QByteArray &type,
                   const QByteArray &display, const QByteArray &sessionClass = "user",
                   const QByteArray &active = "yes")
{
    // User carries the uid and Name the login name. session("alice", "1000", "x11", ":0") gives
    // "...User=1000\nName=alice\nDisplay=:0...Type=x11\nClass=user\nActive=yes\nState=active\n";
    // an inactive session gets State=online.
    return "Id=x\nUser=" + uid + "\nName=" + user + "\nDisplay=" + display +
           "\nRemote=no\nService=lightdm\nType=" + type + "\nClass=" + sessionClass +
           "\nActive=" + active + "\nState=" + (active == "yes" ? "active" : "online") + "\n";
}

// What the stand-in prompt records: arguments|USER|DISPLAY|WAYLAND_DISPLAY|bus|runtime dir.
QString started(const QString &mode, const QString &user, const QString &uid,
                const QString &display, const QString &waylandDisplay = QString())
{
    // For uid 1000 the expected line is "--mode
    // install|alice|:0||unix:path=/run/user/1000/bus|/run/user/1000". The bus address is derived
    // from the runtime directory.
    const QString runtime = QStringLiteral("/run/user/") + uid;
    return QStringList{QStringLiteral("--mode ") + mode,
                       user,
                       display,
                       waylandDisplay,
                       QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus"),
                       runtime}
        .join(QLatin1Char('|'));
}

QStringList linesOf(const QString &path)
{
    QFile file(path);
    // A file that does not exist yet reads as no lines, so polling before a prompt runs sees 0
    // instead of failing.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // Drops empty lines, including the one after the final newline.
    lines.removeAll(QString());
    return lines;
}

} // namespace

// The applet packages' postinst, run as dpkg runs it, with stand-in loginctl, runuser and
// prompt first on PATH: one prompt per active graphical session, never a failure or a wait.
class TestPostinst : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void offersReload_data();
    void offersReload();
};

void TestPostinst::offersReload_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArrayList>("sessions");
    QTest::addColumn<QByteArray>("frontend");
    // Names a scripted program that must exit 1; the other programs behave normally.
    QTest::addColumn<QString>("failing");
    QTest::addColumn<bool>("promptHangs");
    QTest::addColumn<QStringList>("expected");

    const QStringList install{QStringLiteral("configure")};
    // The second argument is the previously configured version, as dpkg passes it on an upgrade;
    // the prompt then gets mode "upgrade".
    const QStringList upgrade{QStringLiteral("configure"), QStringLiteral("0.9")};
    const QByteArray alice = session("alice", "1000", "x11", ":0");
    const QString aliceInstall = started(QStringLiteral("install"), QStringLiteral("alice"),
                                         QStringLiteral("1000"), QStringLiteral(":0"));
    for (const QString &package : packages()) {
        const auto row = [&package](const char *name) -> QTestData & {
            // Prefixing the package name keeps the rows for the two packages distinct.
            return QTest::newRow(qPrintable(package + QStringLiteral(": ") + QLatin1String(name)));
        };
        row("first install, one X11 session")
            << package << install << QByteArrayList{alice} << QByteArray() << QString() << false
            << QStringList{aliceInstall};
        row("upgrade") << package << upgrade << QByteArrayList{alice} << QByteArray() << QString()
                       << false
                       << QStringList{started(QStringLiteral("upgrade"), QStringLiteral("alice"),
                                              QStringLiteral("1000"), QStringLiteral(":0"))};
        // bob's Wayland session has an empty Display, so the expected prompt has no DISPLAY and
        // WAYLAND_DISPLAY set to "wayland-0".
        row("every user's graphical session")
            << package << install
            << QByteArrayList{alice, session("bob", "1001", "wayland", ""),
                              session("carol", "1002", "x11", ":1")}
            << QByteArray() << QString() << false
            << QStringList{aliceInstall,
                           started(QStringLiteral("install"), QStringLiteral("bob"),
                                   QStringLiteral("1001"), QString(), QStringLiteral("wayland-0")),
                           started(QStringLiteral("install"), QStringLiteral("carol"),
                                   QStringLiteral("1002"), QStringLiteral(":1"))};
        // Each of these sessions must be skipped: a tty type, the greeter class, an inactive
        // session and an unspecified type.
        row("text, greeter, inactive and unknown sessions")
            << package << install
            << QByteArrayList{session("dave", "1003", "tty", ""),
                              session("lightdm", "110", "x11", ":0", "greeter"),
                              session("erin", "1004", "x11", ":2", "user", "no"),
                              session("frank", "1005", "unspecified", "")}
            << QByteArray() << QString() << false << QStringList();
        row("no session") << package << install << QByteArrayList() << QByteArray() << QString()
                          << false << QStringList();
        row("non-interactive frontend")
            << package << install << QByteArrayList{alice} << QByteArray("noninteractive")
            << QString() << false << QStringList();
        row("other maintainer action")
            << package << QStringList{QStringLiteral("abort-upgrade"), QStringLiteral("0.9")}
            << QByteArrayList{alice} << QByteArray() << QString() << false << QStringList();
        // Even when loginctl fails, postinst must still exit 0; it just offers nothing.
        row("loginctl fails") << package << install << QByteArrayList{alice} << QByteArray()
                              << QStringLiteral("loginctl") << false << QStringList();
        // A prompt that never exits is still recorded once, and postinst must return regardless.
        row("prompt never ends") << package << install << QByteArrayList{alice} << QByteArray()
                                 << QString() << true << QStringList{aliceInstall};
    }
}

void TestPostinst::offersReload()
{
    QFETCH(QString, package);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArrayList, sessions);
    QFETCH(QByteArray, frontend);
    QFETCH(QString, failing);
    QFETCH(bool, promptHangs);
    QFETCH(QStringList, expected);

    FixtureTree tree;
    QVERIFY(tree.isValid());
    const QByteArray root = tree.root().toUtf8();
    for (qsizetype i = 0; i < sessions.size(); ++i)
        QVERIFY(tree.writeFile(QStringLiteral("sessions/%1").arg(i + 1), sessions.at(i)));
    // This runs after the writes so the directory exists even with no sessions. The loginctl
    // script's [ -e ] test then drops the glob that stays unexpanded.
    QVERIFY(tree.makeDir(QStringLiteral("sessions")));

    // The program exits 1 when failing equals its own basename: with failing "loginctl", loginctl
    // exits 1 while runuser goes on.
    const QByteArray fails =
        "[ \"" + failing.toUtf8() + "\" != \"$(basename \"$0\")\" ] || exit 1\n";
    // Every list-sessions line claims uid 1000 and user "someone", so the per-user values in the
    // expected lines can only come from show-session.
    tree.addProgram(QStringLiteral("loginctl"),
                    "#!/bin/sh\n" + fails +
                        "case \"$1\" in\n"
                        "list-sessions) for f in '" +
                        root +
                        "'/sessions/*; do [ -e \"$f\" ] && "
                        "echo \"$(basename \"$f\") 1000 someone seat0 tty7\"; done ;;\n"
                        "show-session) cat '" +
                        root +
                        "'/sessions/\"$2\" ;;\n"
                        "*) exit 1 ;;\nesac\n");
    // Requires "-u" first, drops the user with shift 2, drops an optional "--", then execs the
    // command, so the prompt runs with whatever environment postinst passed on.
    tree.addProgram(QStringLiteral("runuser"), "#!/bin/sh\n" + fails +
                                                   "[ \"$1\" = -u ] || exit 1\nshift 2\n"
                                                   "[ \"$1\" = -- ] && shift\nexec \"$@\"\n");
    // The prompt records $$ before exec; exec keeps the pid, so the recorded pid belongs to the
    // sleep process that the guard kills.
    const QByteArray hang =
        promptHangs ? QByteArray("echo $$ >> '" + root + "/pids'\nexec sleep 600\n") : QByteArray();
    // "$*" joins the arguments with spaces, which gives the "--mode install" field.
    tree.addProgram(QStringLiteral("ds-%1-install-prompt").arg(package),
                    "#!/bin/sh\nprintf '%s|%s|%s|%s|%s|%s\\n' \"$*\" \"$USER\" \"$DISPLAY\" "
                    "\"$WAYLAND_DISPLAY\" \"$DBUS_SESSION_BUS_ADDRESS\" \"$XDG_RUNTIME_DIR\" >> '" +
                        root + "/prompts'\n" + hang);
    tree.setEnv("DEBIAN_FRONTEND", frontend);

    // A prompt left hanging goes with the test, whatever the outcome.
    const auto stopHungPrompts = qScopeGuard([&tree] {
        const QStringList pids = linesOf(tree.path(QStringLiteral("pids")));
        for (const QString &pid : pids)
            ::kill(pid.toInt(), SIGTERM);
    });

    QProcess postinst;
    // The script path comes first and the row's arguments follow, as in "configure 0.9".
    postinst.start(QStringLiteral("sh"),
                   QStringList{TestEnvironment::sourcePath(
                       QStringLiteral("debian/dde-dock-%1.postinst").arg(package))} +
                       arguments);
    // Generous: a postinst that waited for the prompt would never finish.
    QVERIFY(postinst.waitForFinished(60000));
    QCOMPARE(postinst.exitStatus(), QProcess::NormalExit);
    QCOMPARE(postinst.exitCode(), 0);
    // Each non-empty stdout line counts as one offer, and there must be one per expected prompt.
    const QStringList offers = QString::fromUtf8(postinst.readAllStandardOutput())
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(offers.size(), expected.size());

    const QString prompts = tree.path(QStringLiteral("prompts"));
    // QTRY_COMPARE polls for up to its default 5 seconds, since prompts may still be starting
    // after postinst has returned.
    QTRY_COMPARE(linesOf(prompts).size(), expected.size());
    QStringList actual = linesOf(prompts);
    // Sessions may be handled in any order, so both lists are sorted before comparing.
    actual.sort();
    expected.sort();
    QCOMPARE(actual, expected);
    if (promptHangs)
        QTRY_VERIFY(!linesOf(tree.path(QStringLiteral("pids"))).isEmpty());
}

QTEST_GUILESS_MAIN(TestPostinst)
#include "tst_postinst.moc"

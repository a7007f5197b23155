/*
 * Runs one scripted MPRIS player for the controller tests. It reads the name and options, builds a
 * TestPlayer for org.mpris.MediaPlayer2.<name>, seeds its Identity and PlaybackStatus values and
 * serves it on the session bus, then runs the event loop. The object is registered at the MPRIS
 * path before the name is owned, and with --defer the name is left for a later Publish order.
 */
#include "testplayer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QTextStream>

#include <csignal>
#include <sys/prctl.h>

// Prints "ready <unique bus name>" once it serves the player (and owns its name unless
// deferred), so the test knows where to send its orders.
int main(int argc, char *argv[])
{
    // A test that crashes must not leave its players behind, stopped ones included.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("MPRIS test player"));
    parser.addPositionalArgument(QStringLiteral("name"),
                                 QStringLiteral("owns org.mpris.MediaPlayer2.<name>"));
    const QCommandLineOption identity(QStringLiteral("identity"),
                                      QStringLiteral("Identity of the root interface"),
                                      QStringLiteral("text"));
    const QCommandLineOption noIdentity(QStringLiteral("no-identity"),
                                        QStringLiteral("Serve no Identity"));
    const QCommandLineOption status(QStringLiteral("status"),
                                    QStringLiteral("Initial PlaybackStatus"),
                                    QStringLiteral("status"));
    const QCommandLineOption defer(QStringLiteral("defer"),
                                   QStringLiteral("Own the name only when told to (Publish)"));
    const QCommandLineOption replace(QStringLiteral("replace"),
                                     QStringLiteral("Take the name over from its owner"));
    parser.addOptions({identity, noIdentity, status, defer, replace});
    parser.process(app);
    // Exactly one name is required; showHelp prints the usage and exits with code 2.
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    const QString rootInterface = QStringLiteral("org.mpris.MediaPlayer2");
    TestPlayer player(rootInterface + QLatin1Char('.') + parser.positionalArguments().constFirst(),
                      parser.isSet(replace));
    if (parser.isSet(identity))
        player.setValue(rootInterface, QStringLiteral("Identity"), parser.value(identity));
    // This runs after --identity, so when both options are given the Identity is removed.
    if (parser.isSet(noIdentity))
        player.removeValue(rootInterface, QStringLiteral("Identity"));
    if (parser.isSet(status))
        player.setValue(QStringLiteral("org.mpris.MediaPlayer2.Player"),
                        QStringLiteral("PlaybackStatus"), parser.value(status));

    QDBusConnection bus = QDBusConnection::sessionBus();
    // Registering first means that a client reacting to the name finds the object already served.
    if (!bus.isConnected() ||
        !bus.registerVirtualObject(QStringLiteral("/org/mpris/MediaPlayer2"), &player))
        return 1;
    if (!parser.isSet(defer) && !player.publish(bus))
        return 1;
    // Qt::endl flushes, so the test reading this pipe sees the line while the player keeps
    // running.
    QTextStream(stdout) << "ready " << bus.baseService() << Qt::endl;
    return app.exec();
}

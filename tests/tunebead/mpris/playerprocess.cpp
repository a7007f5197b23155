/*
 * Drives one test player as a child process and talks to it over the session bus. start launches
 * the process and blocks until the player prints its ready line, which carries the player's unique
 * connection name. Every later order is a blocking method call on the control interface, addressed
 * to that unique name, so orders reach the player whether or not it owns its well-known name yet.
 * The destructor calls quit, so no player outlives its object.
 */
#include "playerprocess.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>

#include <algorithm>
#include <csignal>

namespace {

const QString ControlInterface = QStringLiteral("org.tunebead.test.Player");
const QString MprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
constexpr int StartTimeoutMs = 10000;
// A player stopped with suspend lets every order fail once this much time has passed.
constexpr int OrderTimeoutMs = 5000;

} // namespace

const QString PlayerProcess::PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString PlayerProcess::RootInterface = QStringLiteral("org.mpris.MediaPlayer2");

// The name goes first in the player's arguments, before the options; for name "alpha" the
// well-known name is "org.mpris.MediaPlayer2.alpha".
PlayerProcess::PlayerProcess(const QString &name, const QStringList &options)
    : m_busName(QStringLiteral("org.mpris.MediaPlayer2.") + name)
    , m_options(QStringList{name} + options)
{
    m_process.setProgram(QStringLiteral(MPRIS_TEST_PLAYER));
    m_process.setArguments(m_options);
    // Forwarding stderr keeps the player's diagnostics visible while stdout stays free for the
    // ready line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

PlayerProcess::~PlayerProcess()
{
    quit();
}

bool PlayerProcess::anyPlayerOnBus()
{
    // A failed call yields an empty list, and the answer is then false.
    const QStringList names =
        QDBusConnection::sessionBus().interface()->registeredServiceNames().value();
    return std::any_of(names.cbegin(), names.cend(), [](const QString &name) {
        return name.startsWith(QLatin1String("org.mpris.MediaPlayer2."));
    });
}

bool PlayerProcess::start()
{
    m_process.start();
    if (!m_process.waitForStarted(StartTimeoutMs))
        return false;
    // One deadline covers all the reads, so output arriving in small pieces cannot stretch the
    // wait past StartTimeoutMs.
    const QDeadlineTimer deadline(StartTimeoutMs);
    while (!m_process.canReadLine()) {
        // Gives up when time runs out, when the player exits before printing a full line, or when
        // no output arrives in the time left.
        if (deadline.hasExpired() || m_process.state() != QProcess::Running ||
            !m_process.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
    if (!line.startsWith(QLatin1String("ready ")))
        return false;
    // Drops the six characters of "ready "; a line "ready :1.42" leaves ":1.42".
    m_uniqueName = line.mid(6);
    return true;
}

QString PlayerProcess::busName() const
{
    return m_busName;
}

QString PlayerProcess::uniqueName() const
{
    return m_uniqueName;
}

bool PlayerProcess::change(const QVariantMap &values, const QStringList &invalidated, bool announce,
                           const QString &interface)
{
    // The player reads these arguments by index in exactly this order: interface, values,
    // invalidated, announce.
    return ordered(QStringLiteral("Change"), {interface, values, invalidated, announce});
}

bool PlayerProcess::remove(const QStringList &names, const QString &interface)
{
    return ordered(QStringLiteral("Remove"), {interface, names});
}

bool PlayerProcess::emitPropertiesChanged(const QVariantList &arguments)
{
    // The list travels as one D-Bus array of variants, which the player unpacks into the signal's
    // arguments.
    return ordered(QStringLiteral("EmitPropertiesChanged"), {QVariant(arguments)});
}

bool PlayerProcess::emitSeeked(qint64 position)
{
    return ordered(QStringLiteral("EmitSeeked"), {QVariant::fromValue(position)});
}

bool PlayerProcess::failGetAll(bool fail)
{
    return ordered(QStringLiteral("FailGetAll"), {fail});
}

bool PlayerProcess::publish()
{
    const QDBusMessage reply = order(QStringLiteral("Publish"));
    // True only when the call succeeded and the player reported success; an error or timeout reply
    // has no arguments, so value(0) gives false.
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

bool PlayerProcess::ownName(const QString &name)
{
    const QString busName = RootInterface + QLatin1Char('.') + name;
    const QDBusMessage reply = order(QStringLiteral("OwnName"), {busName});
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

bool PlayerProcess::releaseName(const QString &name)
{
    const QString busName = RootInterface + QLatin1Char('.') + name;
    const QDBusMessage reply = order(QStringLiteral("ReleaseName"), {busName});
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

QStringList PlayerProcess::calls()
{
    return order(QStringLiteral("Calls")).arguments().value(0).toStringList();
}

bool PlayerProcess::clearCalls()
{
    return ordered(QStringLiteral("ClearCalls"));
}

void PlayerProcess::suspend()
{
    // m_suspended turns true only when the stop signal was delivered, so resume never sends
    // SIGCONT without a prior stop.
    if (m_process.state() == QProcess::Running &&
        ::kill(pid_t(m_process.processId()), SIGSTOP) == 0)
        m_suspended = true;
}

void PlayerProcess::resume()
{
    if (m_suspended && ::kill(pid_t(m_process.processId()), SIGCONT) == 0)
        m_suspended = false;
}

void PlayerProcess::quit()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // A stopped process does not act on SIGTERM until it is continued, so it is resumed first.
    resume();
    m_process.terminate();
    // Escalates to SIGKILL when the player does not exit after SIGTERM.
    if (!m_process.waitForFinished(StartTimeoutMs)) {
        m_process.kill();
        m_process.waitForFinished(StartTimeoutMs);
    }
}

QDBusMessage PlayerProcess::order(const QString &method, const QVariantList &arguments)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(m_uniqueName, MprisPath, ControlInterface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, OrderTimeoutMs);
}

bool PlayerProcess::ordered(const QString &method, const QVariantList &arguments)
{
    // False for any error reply, a timeout after OrderTimeoutMs included.
    return order(method, arguments).type() == QDBusMessage::ReplyMessage;
}

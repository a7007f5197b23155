/*
 * Produces per-frame bar levels between 0 and 1, either from a cava child process's raw output or
 * from a timer-driven simulation. start() picks the source and clears the per-bar state. stop()
 * drops the child, stops the timer and zeroes the data. Either source emits dataUpdated with
 * m_currentData on each frame. cava frames go through silence detection and adaptive scaling,
 * while simulated frames go through the selected physics engine, whose bar states also yield the
 * normalised peaks. Each cava child gets its own temporary configuration file, removed when that
 * child finishes or fails to start.
 */
#include "visualizerengine.h"

#include "boomphysics.h"
#include "turbinephysics.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Bar counts are held between 4 and 128: clampedBarCount turns 200 into 128 and 3 into 4.
constexpr int kMinimumBars = 4;
constexpr int kMaximumBars = 128;
// An interval of 33 ms gives roughly 30 simulated frames per second.
constexpr int kSimulationIntervalMs = 33;
constexpr float kInitialAdaptiveMaximum = 2000.0f;
// The divisor never falls below 5000, so quiet input is not stretched to full height. A level of
// 2500 with an adaptive maximum of 3000 is scaled by 1/5000, giving 0.5.
constexpr float kSmallestDivisor = 5000.0f;
constexpr float kQuietLevel = 100.0f;
// A frame whose loudest bar is under 100 counts as quiet. Thirty quiet frames in a row, about half
// a second at cava's 60 frames per second, mark silence.
constexpr int kQuietFramesForSilence = 30;
constexpr int kConfigCreationAttempts = 5;

// One counter for every engine in the process, so two engines animate in step.
quint64 simulationTick = 0;

// %1 receives the bar count. The raw 16-bit mono output sent to stdout is what decodeRawFrame
// reads, at two bytes per bar.
const char *const cavaConfigTemplate = "[general]\n"
                                       "bars = %1\n"
                                       "framerate = 60\n"
                                       "autosens = 1\n"
                                       "lower_cutoff_freq = 50\n"
                                       "higher_cutoff_freq = 8000\n"
                                       "[smoothing]\n"
                                       "monstercat = 1.5\n"
                                       "waves = 0\n"
                                       "noise_reduction = 60\n"
                                       "gravity = 140\n"
                                       "[input]\n"
                                       "method = pulse\n"
                                       "source = auto\n"
                                       "[output]\n"
                                       "method = raw\n"
                                       "bit_format = 16bit\n"
                                       "channels = mono\n"
                                       "raw_target = /dev/stdout\n";

int clampedBarCount(int requested)
{
    if (requested > kMaximumBars)
        return kMaximumBars;
    if (requested <= kMinimumBars)
        return kMinimumBars;
    return requested;
}

QByteArray cavaConfigText(int barCount)
{
    return QString::fromLatin1(cavaConfigTemplate).arg(barCount).toUtf8();
}

QString cavaConfigPath(qint64 stamp)
{
    return QStringLiteral("%1/dde-tunebead-cava-%2").arg(QDir::tempPath()).arg(stamp);
}

// The name is predictable, so the file is only ever created afresh: a file or link someone
// planted under that name makes the attempt fail instead of being written through.
bool createExclusively(const QString &path, const QByteArray &content)
{
    // NewOnly makes open() fail if anything already exists at the path. The file is readable and
    // writable by its owner only.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    // On a short write or a failed flush, the half-written file is removed before reporting
    // failure.
    if (file.write(content) == content.size() && file.flush())
        return true;
    file.remove();
    return false;
}

// Returns the path written, or an empty string when every attempt failed.
QString writeCavaConfig(int barCount)
{
    const QByteArray content = cavaConfigText(barCount);
    qint64 stamp = 0;
    for (int attempt = 0; attempt < kConfigCreationAttempts; ++attempt) {
        // A retry within the same millisecond still needs a name of its own.
        stamp = std::max(QDateTime::currentMSecsSinceEpoch(), stamp + 1);
        const QString path = cavaConfigPath(stamp);
        if (createExclusively(path, content))
            return path;
    }
    return QString();
}

// cava writes one unsigned 16-bit little-endian value per bar.
QList<float> decodeRawFrame(const char *frame, int barCount)
{
    // The caller must supply at least 2 * barCount bytes; each decoded value lies between 0 and
    // 65535.
    QList<float> levels(barCount);
    const auto *bytes = reinterpret_cast<const uchar *>(frame);
    for (int i = 0; i < barCount; ++i)
        levels[i] = float(qFromLittleEndian<quint16>(bytes + 2 * i));
    return levels;
}

float frameMaximumOf(const QList<float> &levels)
{
    // Starting at 1 keeps the result at 1 or more, even for an all-zero frame.
    float maximum = 1.0f;
    for (float level : levels)
        maximum = std::max(maximum, level);
    return maximum;
}

float nextAdaptiveMaximum(float adaptiveMaximum, float frameMaximum)
{
    // The maximum jumps up at once but decays slowly. With a maximum of 2000 and a frame maximum
    // of 1000, the next value is 0.98*2000 + 0.02*1000 = 1980.
    if (frameMaximum > adaptiveMaximum)
        return frameMaximum;
    return 0.98f * adaptiveMaximum + 0.02f * frameMaximum;
}

QList<float> normalisedLevels(const QList<float> &levels, float adaptiveMaximum)
{
    const float scale =
        adaptiveMaximum >= kSmallestDivisor ? 1.0f / adaptiveMaximum : 1.0f / kSmallestDivisor;
    QList<float> bars(levels.size());
    for (qsizetype i = 0; i < levels.size(); ++i)
        bars[i] = std::min(scale * levels.at(i), 1.0f);
    return bars;
}

float simulatedLevel(quint64 tick, float t, float energy, int bar, int barCount)
{
    // x runs from 0 for the first bar toward 1 for the last.
    const float x = float(bar) / float(barCount);
    const float a = std::sin((2.5f - 1.5f * x) * t - 8.0f * x);
    const float b = std::sin((0.3f * float(bar) + 5.0f) * t);
    // This term is deterministic: it depends only on the tick and the bar index, and it lies
    // between 0 and 0.15.
    const float noise = float((17 * tick + 31 * quint64(bar)) % 100) / 100.0f * 0.15f;
    // The 0.25 offset lifts every bar, and the factor (1 - 0.7x) makes later bars smaller. The
    // result is clamped between 0.05 and 1.
    float value = (noise + 0.45f * a + 0.35f * b) * energy * (1.0f - 0.7f * x) + 0.25f;
    if (value > 1.0f)
        value = 1.0f;
    if (value <= 0.05f)
        value = 0.05f;
    return value;
}

QList<float> simulatedLevels(quint64 tick, int barCount, bool playing, int style)
{
    // When playback is paused, every bar sits at a flat 0.02.
    if (!playing)
        return QList<float>(barCount, 0.02f);
    QList<float> levels(barCount, 0.0f);
    // Any style other than 1 or 2 yields all-zero levels.
    if (style != 1 && style != 2)
        return levels;
    const float t = float(tick) * 0.05f;
    // The energy switches between 0.8 and 0.415 as a slow sine wave crosses 0.7, giving bursts of
    // louder motion.
    const float energy = std::sin(std::fmod(t * 0.4f, 6.283f)) > 0.7f ? 0.8f : 0.415f;
    for (int i = 0; i < barCount; ++i)
        levels[i] = simulatedLevel(tick, t, energy, i, barCount);
    return levels;
}

} // namespace

VisualizerEngine::VisualizerEngine(QObject *parent)
    : QObject(parent)
    , m_simulationTimer(new QTimer(this))
    , m_boomPhysics(new BoomPhysics(this))
    , m_turbinePhysics(new TurbinePhysics(this))
{
    m_simulationTimer->setInterval(kSimulationIntervalMs);
    connect(m_simulationTimer, &QTimer::timeout, this, &VisualizerEngine::onSimulatedTick);
}

VisualizerEngine::~VisualizerEngine()
{
    // stop() kills any cava child. The wait that follows lets each killed child's finished handler
    // remove its configuration file.
    stop();
    // Reap the killed children here, so their exit handlers still remove their configuration
    // files before the children go with us.
    const auto processes = findChildren<QProcess *>(QString(), Qt::FindDirectChildrenOnly);
    // Each child still running gets up to one second to end.
    for (QProcess *process : processes) {
        if (process->state() != QProcess::NotRunning)
            process->waitForFinished(1000);
    }
}

int VisualizerEngine::barCount() const
{
    return m_barCount;
}

void VisualizerEngine::setBarCount(int count)
{
    // The early return compares the unclamped request. A request that clamps to the current count
    // therefore still resets the bars and emits barCountChanged, while the relaunch below is
    // skipped because it compares the clamped count.
    if (count == m_barCount)
        return;
    const int previous = m_barCount;
    m_barCount = clampedBarCount(count);
    m_currentData = QList<float>(m_barCount, 0.0f);
    // resize keeps the existing BarState of every bar that stays, and new bars start with default
    // states.
    m_barStates.resize(m_barCount);
    m_peaks.resize(m_barCount);
    m_boomPhysics->reset(m_barCount);
    m_turbinePhysics->reset(m_barCount);
    // cava keeps the count it was started with; its frames would be cut across their bounds.
    if (m_running && m_engineType == Cava && m_barCount != previous) {
        // Bytes buffered under the old count are discarded, because they are split at the old
        // frame size.
        m_rawBuffer.clear();
        launchCava();
    }
    emit barCountChanged();
}

QString VisualizerEngine::engineType() const
{
    return m_engineType == Cava ? QStringLiteral("cava") : QStringLiteral("simulated");
}

bool VisualizerEngine::isRunning() const
{
    return m_running;
}

bool VisualizerEngine::isSilent() const
{
    return m_silent;
}

QVariantList VisualizerEngine::peakData() const
{
    QVariantList peaks;
    peaks.reserve(m_peaks.size());
    for (float peak : m_peaks)
        peaks.append(QVariant::fromValue(peak));
    return peaks;
}

void VisualizerEngine::start(VisualizerEngine::EngineType type)
{
    // Restarting on a running engine goes through stop() first, which drops the old child or timer
    // and emits the running and silence signals.
    if (m_running)
        stop();
    m_engineType = type;
    m_currentData = QList<float>(m_barCount, 0.0f);
    m_barStates = QList<BarState>(m_barCount);
    m_peaks = QList<float>(m_barCount, 0.0f);
    // Each run starts scaling again from the initial maximum, not from the previous run's maximum.
    m_adaptiveMaximum = kInitialAdaptiveMaximum;
    m_rawBuffer.clear();
    if (type == Cava)
        launchCava();
    else
        m_simulationTimer->start();
    m_running = true;
    emit isRunningChanged();
}

void VisualizerEngine::start()
{
    start(Simulated);
}

void VisualizerEngine::stop()
{
    if (m_cavaProcess)
        dropCavaProcess();
    m_simulationTimer->stop();
    m_running = false;
    std::fill(m_currentData.begin(), m_currentData.end(), 0.0f);
    std::fill(m_peaks.begin(), m_peaks.end(), 0.0f);
    // Stopping marks the engine silent and emits isSilentChanged unconditionally.
    m_silent = true;
    emit isSilentChanged();
    emit isRunningChanged();
}

QList<float> VisualizerEngine::currentData() const
{
    return m_currentData;
}

void VisualizerEngine::processCavaOutput(const QByteArray &chunk)
{
    m_rawBuffer.append(chunk);
    // As an example, 32 bars give a 64-byte frame. With 150 bytes buffered, offset is 64, bytes 64
    // to 127 are decoded, and 128 bytes are removed, leaving 22 bytes for the next chunk.
    const qsizetype frameSize = 2 * qsizetype(m_barCount);
    if (m_rawBuffer.size() < frameSize)
        return;
    // Only the newest complete frame counts, so a backlog never delays the bars.
    const qsizetype offset = (m_rawBuffer.size() / frameSize - 1) * frameSize;
    const QList<float> levels = decodeRawFrame(m_rawBuffer.constData() + offset, m_barCount);
    const float frameMaximum = frameMaximumOf(levels);
    updateSilence(frameMaximum);
    if (m_silent) {
        // While silent, the adaptive maximum is reset, so the next sound is scaled from the
        // initial maximum.
        m_adaptiveMaximum = kInitialAdaptiveMaximum;
        std::fill(m_currentData.begin(), m_currentData.end(), 0.0f);
        std::fill(m_peaks.begin(), m_peaks.end(), 0.0f);
    } else {
        publishCavaFrame(levels, frameMaximum);
    }
    // A frame of zeros is still emitted while silent, so listeners see the bars drop.
    emit dataUpdated(m_currentData);
    m_rawBuffer.remove(0, offset + frameSize);
}

void VisualizerEngine::setPlaying(bool playing)
{
    m_playing = playing;
}

void VisualizerEngine::setSimulatedStyle(int style)
{
    // Any style above 1 selects Turbine. Every other value, including 0 and negatives, selects
    // Boom and is stored as 1.
    if (style > 1) {
        m_currentPhysics = m_turbinePhysics;
        m_simulatedStyle = 2;
    } else {
        m_currentPhysics = m_boomPhysics;
        m_simulatedStyle = 1;
    }
}

void VisualizerEngine::onSimulatedTick()
{
    // The counter is shared by every engine, so each engine's tick advances it.
    ++simulationTick;
    const QList<float> levels =
        simulatedLevels(simulationTick, m_barCount, m_playing, m_simulatedStyle);
    // Without a selected physics engine, the previous data is emitted again unchanged.
    if (m_currentPhysics) {
        m_currentPhysics->process(levels, m_currentData, m_barStates);
        updatePeaks();
    }
    emit dataUpdated(m_currentData);
}

void VisualizerEngine::onCavaReadyRead()
{
    // Guards against output arriving after the child was dropped.
    if (!m_cavaProcess)
        return;
    processCavaOutput(m_cavaProcess->readAllStandardOutput());
}

void VisualizerEngine::launchCava()
{
    // Any current child is replaced, never run alongside a new one.
    if (m_cavaProcess)
        dropCavaProcess();
    const QString configPath = writeCavaConfig(m_barCount);
    // If no configuration file could be written, no child is started and m_cavaProcess stays null.
    if (configPath.isEmpty()) {
        qWarning() << "Could not create a cava configuration file in" << QDir::tempPath()
                   << "- cava not started";
        return;
    }
    auto *process = new QProcess(this);
    process->setProgram(QStringLiteral("cava"));
    process->setArguments({QStringLiteral("-p"), configPath});
    process->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    connect(process, &QProcess::readyReadStandardOutput, this, &VisualizerEngine::onCavaReadyRead);
    // The lambda captures this child and its path, so every child removes its own file. It also
    // lets onCavaFinished tell the current child from a dropped one.
    connect(process, &QProcess::finished, this,
            [this, process, configPath](int exitCode, QProcess::ExitStatus exitStatus) {
                onCavaFinished(process, configPath, exitCode, exitStatus);
            });
    // A cava that never started never exits, so its file goes here.
    connect(process, &QProcess::errorOccurred, this, [configPath](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            QFile::remove(configPath);
    });
    m_cavaProcess = process;
    // ReadOnly opens only the child's output; nothing is written to its input.
    process->start(QIODevice::ReadOnly);
}

// The dropped child is deleted once it has gone, so its exit is still handled. A child still
// starting may instead fail to start, which ends it without a finished signal.
void VisualizerEngine::dropCavaProcess()
{
    // The field is cleared first, so onCavaFinished sees a different process and treats the exit
    // as intended.
    QProcess *process = std::exchange(m_cavaProcess, nullptr);
    disconnect(process, &QProcess::readyReadStandardOutput, this,
               &VisualizerEngine::onCavaReadyRead);
    // A child that has already ended is simply deleted later.
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // Using the process as the context object ties this connection's lifetime to the process, and
    // deletion waits until the process has really stopped.
    connect(process, &QProcess::stateChanged, process, [process](QProcess::ProcessState state) {
        if (state == QProcess::NotRunning)
            process->deleteLater();
    });
    process->kill();
}

void VisualizerEngine::onCavaFinished(QProcess *process, const QString &configPath, int exitCode,
                                      QProcess::ExitStatus exitStatus)
{
    // The configuration file is removed on every exit, whether intended or not.
    QFile::remove(configPath);
    // A cava the engine let go of was stopped on purpose; only one ending on its own is news.
    if (process != m_cavaProcess || (exitCode == 0 && exitStatus == QProcess::NormalExit))
        return;
    qWarning() << "Cava process exited with code" << exitCode << "status:" << exitStatus
               << "error:" << process->errorString();
}

void VisualizerEngine::updateSilence(float frameMaximum)
{
    bool silent = false;
    // For example, 29 quiet frames leave the engine audible, the 30th makes it silent, and a
    // single loud frame resets the count to zero.
    if (frameMaximum < kQuietLevel) {
        // Saturates: only "at least 30 in a row" matters.
        m_quietFrames = std::min(m_quietFrames + 1, kQuietFramesForSilence);
        silent = m_quietFrames >= kQuietFramesForSilence;
    } else {
        m_quietFrames = 0;
    }
    // isSilentChanged is emitted only when the state actually flips.
    if (silent == m_silent)
        return;
    m_silent = silent;
    emit isSilentChanged();
}

// cava frames are shown as scaled, without bar physics.
void VisualizerEngine::publishCavaFrame(const QList<float> &levels, float frameMaximum)
{
    m_adaptiveMaximum = nextAdaptiveMaximum(m_adaptiveMaximum, frameMaximum);
    m_currentData = normalisedLevels(levels, m_adaptiveMaximum);
    // In cava mode, peaks are always zero.
    std::fill(m_peaks.begin(), m_peaks.end(), 0.0f);
}

void VisualizerEngine::updatePeaks()
{
    // The floor of 0.001 avoids division by near-zero values. Peaks of 0.2 and 0.5 become 0.4 and
    // 1, and all-zero peaks stay 0.
    float highest = 0.001f;
    for (const BarState &state : std::as_const(m_barStates))
        highest = std::max(highest, state.peak);
    m_peaks.resize(m_barStates.size());
    for (qsizetype i = 0; i < m_barStates.size(); ++i)
        m_peaks[i] = highest > 0.001f ? m_barStates.at(i).peak / highest : 0.0f;
}

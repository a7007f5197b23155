/*
 * Declares a QObject that produces one level per bar, either from a cava child process or from a
 * timer-driven simulation, and publishes them through Qt properties and the dataUpdated signal. It
 * keeps two physics objects, a current-physics pointer and per-bar state alongside the latest
 * levels and peaks.
 */
#pragma once

#include "physicsengine.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QVariantList>

// Forward declarations are enough because only pointers to these types are held here.
class BoomPhysics;
class QTimer;
class TurbinePhysics;

// Bar heights (0 to 1, one per bar) for the pill's spectrum visualizer, read from a cava child
// process or synthesised on a timer and animated by the bar physics.
class VisualizerEngine : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int barCount READ barCount WRITE setBarCount NOTIFY barCountChanged)
    Q_PROPERTY(QString engineType READ engineType CONSTANT)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(bool isSilent READ isSilent NOTIFY isSilentChanged)
    Q_PROPERTY(QVariantList peakData READ peakData NOTIFY dataUpdated)

public:
    // The explicit numbers fix the integer each mode maps to, and Q_ENUM lets the meta-object
    // system expose their names.
    enum EngineType { Simulated = 0, Cava = 1 };
    Q_ENUM(EngineType)

    explicit VisualizerEngine(QObject *parent = nullptr);
    ~VisualizerEngine() override;

    int barCount() const;
    void setBarCount(int count);
    QString engineType() const;
    bool isRunning() const;
    bool isSilent() const;
    QVariantList peakData() const;

    Q_INVOKABLE void start(VisualizerEngine::EngineType type);
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    Q_INVOKABLE QList<float> currentData() const;

    // Feeds a chunk of cava's raw output; the reader of the child's output calls it.
    void processCavaOutput(const QByteArray &chunk);

signals:
    void barCountChanged();
    void isRunningChanged();
    void isSilentChanged();
    // peakData names this signal as its NOTIFY, so bindings on peakData are re-read on every
    // emission.
    void dataUpdated(QList<float> bars);

public slots:
    // These are public slots, so other objects' signals can be connected to them directly.
    void setPlaying(bool playing);
    void setSimulatedStyle(int style);

private slots:
    void onSimulatedTick();
    void onCavaReadyRead();

private:
    void launchCava();
    void dropCavaProcess();
    void onCavaFinished(QProcess *process, const QString &configPath, int exitCode,
                        QProcess::ExitStatus exitStatus);
    void updateSilence(float frameMaximum);
    void publishCavaFrame(const QList<float> &levels, float frameMaximum);
    void updatePeaks();

    int m_barCount = 32;
    bool m_running = false;
    bool m_playing = false;
    // Starts true, so the engine counts as silent before any frame arrives.
    bool m_silent = true;
    EngineType m_engineType = Simulated;
    QList<float> m_currentData;
    QTimer *m_simulationTimer = nullptr;
    QProcess *m_cavaProcess = nullptr;
    float m_adaptiveMaximum = 2000.0f;
    int m_quietFrames = 0;
    QByteArray m_rawBuffer;
    int m_simulatedStyle = 1;
    BoomPhysics *m_boomPhysics = nullptr;
    TurbinePhysics *m_turbinePhysics = nullptr;
    PhysicsEngine *m_currentPhysics = nullptr;
    QList<BarState> m_barStates;
    QList<float> m_peaks;
};

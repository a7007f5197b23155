#pragma once

#include "rootprefix.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <optional>

// Engine load per graphics adapter from the accounting the kernel publishes for every open DRM
// file in /proc/<pid>/fdinfo/<fd> (i915, xe and amdgpu clients), for adapters without a busy
// figure in /sys.
class DrmClientUsage
{
public:
    // Reads /proc under another root (a fixture tree) instead of "/".
    void setRootPrefix(const RootPrefix &root);

    // Forgets every sample and the remembered processes: the next load needs two samples.
    void reset();

    // Takes one sample at the given monotonic time; every few samples it lists every process,
    // in between only those that had DRM clients.
    void sample(qint64 nowNs);
    void sampleAllProcesses(qint64 nowNs);
    void sampleKnownProcesses(qint64 nowNs);

    // The busiest engine's share of the interval between the last two samples, in percent
    // (0 to 100), summed over the adapter's clients; nothing before the second sample.
    std::optional<double> busiestEngineLoad(const QByteArray &pciAddress) const;
    // Whether a client of the adapter published a counter for the engine in the last sample.
    bool publishesEngine(const QByteArray &pciAddress, const QByteArray &engine) const;

    // How many processes had DRM clients at the last full listing.
    int knownProcessCount() const;

    struct EngineCounter
    {
        quint64 busy = 0;
        // The GPU clock the busy cycles are counted against, when busy is in cycles (xe).
        quint64 totalCycles = 0;
    };
    struct Client
    {
        // Busy in GPU cycles rather than nanoseconds.
        bool countsCycles = false;
        QHash<QByteArray, EngineCounter> engines;
        QHash<QByteArray, quint64> capacities;
    };
    // Clients by id, per adapter PCI address.
    using AdapterClients = QHash<quint64, Client>;
    struct Sample
    {
        qint64 timeNs = 0;
        QHash<QByteArray, AdapterClients> adapters;
    };

private:
    void beginSample(qint64 nowNs);
    bool readProcess(const QByteArray &pid);
    void readClient(const QByteArray &fdinfoPath);

    QByteArray m_procPath = QByteArrayLiteral("/proc");
    std::optional<Sample> m_previous;
    std::optional<Sample> m_current;
    QList<QByteArray> m_knownPids;
    int m_samplesSinceFullListing = 0;
    QByteArray m_buffer;
};

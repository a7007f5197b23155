/*
 * Measures per-adapter GPU engine load from the drm-* keys that DRM drivers publish in
 * /proc/<pid>/fdinfo. Each sample() call moves the current sample into m_previous and builds a new
 * one. The first call and every fifth call scan all of /proc; the calls in between revisit only
 * m_knownPids, the processes that last held a /dev/dri file. Clients are keyed by PCI address and
 * drm-client-id. busiestEngineLoad compares the two stored samples client by client, so it yields
 * a value only after two calls to sample().
 */
#include "drmclientusage.h"

#include "kernelfields.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace {

// New GPU processes are found at most this many samples late.
constexpr int kFullListingEvery = 5;
// Matched against each descriptor's link target, so card and render nodes both count.
constexpr QByteArrayView kDrmDevicePrefix = "/dev/dri/";

// How a driver counts an engine's busy time in fdinfo.
enum class BusyUnit { Nanoseconds, GpuCycles };

struct DriverCounters
{
    QByteArrayView driver;
    QByteArrayView busyPrefix;
    // Decides whether engineShare divides by wall time or by the client's total cycles.
    BusyUnit unit;
};

// i915 and amdgpu report drm-engine-<class> in nanoseconds. xe reports drm-cycles-<class>, paired
// with drm-total-cycles-<class>. Clients of any other driver get no engines and are dropped.
const std::array<DriverCounters, 3> kDrivers = {{
    {"i915", "drm-engine-", BusyUnit::Nanoseconds},
    {"amdgpu", "drm-engine-", BusyUnit::Nanoseconds},
    {"xe", "drm-cycles-", BusyUnit::GpuCycles},
}};

// The number of engines in a class, keyed by the same class suffix.
constexpr QByteArrayView kCapacityPrefix = "drm-engine-capacity-";
constexpr QByteArrayView kTotalCyclesPrefix = "drm-total-cycles-";

const DriverCounters *countersOf(QByteArrayView driver)
{
    for (const DriverCounters &known : kDrivers) {
        if (known.driver == driver)
            return &known;
    }
    return nullptr;
}

bool isProcessId(const char *name)
{
    // Rejects the empty name and entries such as "self" that are not all digits.
    if (*name == '\0')
        return false;
    for (; *name; ++name) {
        if (*name < '0' || *name > '9')
            return false;
    }
    return true;
}

// The leading number of a value such as "9288864723 ns".
std::optional<quint64> leadingNumber(QByteArrayView value)
{
    // Example: "9288864723 ns" gives 9288864723. A non-numeric first field gives nothing.
    const KernelFields fields = splitFields(value);
    if (fields.isEmpty())
        return std::nullopt;
    bool parsed = false;
    const quint64 number = fields.first().toULongLong(&parsed);
    return parsed ? std::optional<quint64>(number) : std::nullopt;
}

// The whole of a small /proc file, or false when it is gone or unreadable.
bool readSmallFile(const QByteArray &path, QByteArray &buffer)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The buffer is reused across calls and doubles whenever a read fills it.
    buffer.resize(4096);
    qsizetype length = 0;
    for (;;) {
        if (length == buffer.size())
            buffer.resize(buffer.size() * 2);
        const ssize_t got = ::read(fd, buffer.data() + length, size_t(buffer.size() - length));
        // Reads can be short, so the loop runs until read returns 0 (end of file, success) or
        // fails (-1, false). In both cases the buffer is cut to the bytes actually read.
        if (got <= 0) {
            ::close(fd);
            buffer.truncate(length);
            return got == 0;
        }
        length += got;
    }
}

// The views point into the read buffer and stay valid only until the next file is read into it;
// client copies its keys.
struct ParsedClient
{
    QByteArrayView driver;
    QByteArrayView pciAddress;
    std::optional<quint64> id;
    DrmClientUsage::Client client;
};

ParsedClient parseFdinfo(QByteArrayView text)
{
    ParsedClient parsed;
    QList<std::pair<QByteArrayView, QByteArrayView>> counters;
    forEachLine(text, [&](QByteArrayView line) {
        const qsizetype colon = line.indexOf(':');
        // Rejects lines without a colon, lines starting with one, and non-DRM keys.
        if (colon <= 0 || !line.startsWith("drm-"))
            return;
        const QByteArrayView key = line.first(colon).trimmed();
        const QByteArrayView value = line.sliced(colon + 1).trimmed();
        // If a key repeats, its last value wins.
        if (key == "drm-driver")
            parsed.driver = value;
        else if (key == "drm-pdev")
            parsed.pciAddress = value;
        else if (key == "drm-client-id")
            parsed.id = leadingNumber(value);
        else
            counters.append({key, value});
    });
    // An unknown driver leaves engines empty, and readClient then discards the client.
    const DriverCounters *driver = countersOf(parsed.driver);
    if (!driver)
        return parsed;
    parsed.client.countsCycles = driver->unit == BusyUnit::GpuCycles;
    // A second pass is needed because the busy prefix depends on the drm-driver line, which may
    // come after the counters.
    for (const auto &[key, value] : counters) {
        const std::optional<quint64> number = leadingNumber(value);
        if (!number)
            continue;
        // Capacity must be checked before the busy prefix. "drm-engine-capacity-" also starts with
        // "drm-engine-" and would otherwise become an engine named "capacity-<class>".
        if (key.startsWith(kCapacityPrefix)) {
            parsed.client.capacities.insert(key.sliced(kCapacityPrefix.size()).toByteArray(),
                                            *number);
        } else if (key.startsWith(kTotalCyclesPrefix)) {
            // operator[] creates the engine entry, so an engine with only one of its two counters
            // keeps 0 for the other.
            parsed.client.engines[key.sliced(kTotalCyclesPrefix.size()).toByteArray()].totalCycles =
                *number;
        } else if (key.startsWith(driver->busyPrefix)) {
            parsed.client.engines[key.sliced(driver->busyPrefix.size()).toByteArray()].busy =
                *number;
        }
    }
    return parsed;
}

// The engine's busy share of the interval for one client seen in both samples, in 0..1 per
// engine instance; nothing when the counters went backwards or no time passed.
std::optional<double> engineShare(const DrmClientUsage::EngineCounter &before,
                                  const DrmClientUsage::EngineCounter &after, bool countsCycles,
                                  qint64 wallNs)
{
    if (after.busy < before.busy)
        return std::nullopt;
    const double busy = double(after.busy - before.busy);
    if (countsCycles) {
        if (after.totalCycles <= before.totalCycles)
            return std::nullopt;
        // Example: 300 busy cycles out of 1000 total cycles gives 0.3; wall time is not used.
        return busy / double(after.totalCycles - before.totalCycles);
    }
    if (wallNs <= 0)
        return std::nullopt;
    // Example: 250,000,000 ns busy over a wall time of 500,000,000 ns gives 0.5.
    return busy / double(wallNs);
}

} // namespace

void DrmClientUsage::setRootPrefix(const RootPrefix &root)
{
    // Kept as 8-bit bytes for the POSIX calls. Samples taken under the old tree are dropped so
    // they are never compared with the new one.
    m_procPath = root.path(QStringLiteral("/proc")).toLocal8Bit();
    reset();
}

void DrmClientUsage::reset()
{
    m_previous.reset();
    m_current.reset();
    m_knownPids.clear();
    m_samplesSinceFullListing = 0;
}

void DrmClientUsage::sample(qint64 nowNs)
{
    // After reset() m_current is empty, so the next call always does a full listing.
    if (!m_current || m_samplesSinceFullListing + 1 >= kFullListingEvery)
        sampleAllProcesses(nowNs);
    else
        sampleKnownProcesses(nowNs);
}

void DrmClientUsage::sampleAllProcesses(qint64 nowNs)
{
    beginSample(nowNs);
    m_samplesSinceFullListing = 0;
    m_knownPids.clear();
    DIR *processes = ::opendir(m_procPath.constData());
    if (!processes)
        return;
    while (const dirent *entry = ::readdir(processes)) {
        if (!isProcessId(entry->d_name))
            continue;
        const QByteArray pid(entry->d_name);
        // Only processes holding a DRM file are remembered, and reading them fills the current
        // sample.
        if (readProcess(pid))
            m_knownPids.append(pid);
    }
    ::closedir(processes);
}

void DrmClientUsage::sampleKnownProcesses(qint64 nowNs)
{
    beginSample(nowNs);
    ++m_samplesSinceFullListing;
    // A process that closed its last DRM file or ended drops out until the next full listing.
    m_knownPids.removeIf([this](const QByteArray &pid) { return !readProcess(pid); });
}

std::optional<double> DrmClientUsage::busiestEngineLoad(const QByteArray &pciAddress) const
{
    if (!m_previous || !m_current)
        return std::nullopt;
    const qint64 wallNs = m_current->timeNs - m_previous->timeNs;
    // An adapter absent from either sample gives no clients, and the result is 0 rather than
    // nothing.
    const AdapterClients before = m_previous->adapters.value(pciAddress);
    const AdapterClients after = m_current->adapters.value(pciAddress);
    QHash<QByteArray, double> shares;
    // Only clients with both readings count, so one that came or went adds just its overlap.
    for (auto client = after.cbegin(); client != after.cend(); ++client) {
        const auto earlier = before.constFind(client.key());
        if (earlier == before.cend())
            continue;
        for (auto engine = client->engines.cbegin(); engine != client->engines.cend(); ++engine) {
            const auto previous = earlier->engines.constFind(engine.key());
            if (previous == earlier->engines.cend())
                continue;
            const std::optional<double> share =
                engineShare(*previous, *engine, client->countsCycles, wallNs);
            if (!share)
                continue;
            // An engine class of several engines can be busy for more than the wall time.
            const quint64 capacity =
                std::max<quint64>(client->capacities.value(engine.key(), 1), 1);
            shares[engine.key()] += *share / double(capacity);
        }
    }
    double busiest = 0.0;
    // The busiest engine class is reported; classes are not added together.
    for (const double share : std::as_const(shares))
        busiest = std::max(busiest, share);
    return std::clamp(busiest * 100.0, 0.0, 100.0);
}

bool DrmClientUsage::publishesEngine(const QByteArray &pciAddress, const QByteArray &engine) const
{
    if (!m_current)
        return false;
    // Only the newest sample is consulted; true when any of its clients on the adapter has the
    // engine key.
    const AdapterClients clients = m_current->adapters.value(pciAddress);
    return std::any_of(clients.cbegin(), clients.cend(),
                       [&engine](const Client &client) { return client.engines.contains(engine); });
}

int DrmClientUsage::knownProcessCount() const
{
    return int(m_knownPids.size());
}

void DrmClientUsage::beginSample(qint64 nowNs)
{
    // m_previous takes whatever m_current held, even an empty optional.
    m_previous = std::move(m_current);
    m_current = Sample{nowNs, {}};
}

// True when the process has a DRM device open; its clients go into the current sample.
bool DrmClientUsage::readProcess(const QByteArray &pid)
{
    const QByteArray processPath = m_procPath + '/' + pid;
    const QByteArray descriptorsPath = processPath + "/fd";
    DIR *descriptors = ::opendir(descriptorsPath.constData());
    if (!descriptors)
        return false;
    bool hasDrmFile = false;
    char target[256];
    while (const dirent *entry = ::readdir(descriptors)) {
        // Skips "." and "..".
        if (entry->d_name[0] == '.')
            continue;
        // readlinkat does not NUL-terminate, so the returned length bounds the view. A longer
        // target is cut at 256 bytes, which is still enough for the prefix check.
        const ssize_t length =
            ::readlinkat(::dirfd(descriptors), entry->d_name, target, sizeof target);
        if (length <= 0 || !QByteArrayView(target, length).startsWith(kDrmDevicePrefix))
            continue;
        hasDrmFile = true;
        // The fdinfo entry has the same name as the descriptor.
        readClient(processPath + "/fdinfo/" + entry->d_name);
    }
    ::closedir(descriptors);
    return hasDrmFile;
}

void DrmClientUsage::readClient(const QByteArray &fdinfoPath)
{
    // A process or descriptor that vanished meanwhile is skipped without error.
    if (!readSmallFile(fdinfoPath, m_buffer))
        return;
    ParsedClient parsed = parseFdinfo(m_buffer);
    // A client needs an id, a PCI address and at least one engine of a known driver.
    if (!parsed.id || parsed.pciAddress.isEmpty() || parsed.client.engines.isEmpty())
        return;
    // One client seen through several descriptors (dup, fork) counts once.
    AdapterClients &clients = m_current->adapters[parsed.pciAddress.toByteArray()];
    // Only the first reading of each client id on an adapter is kept.
    if (!clients.contains(*parsed.id))
        clients.insert(*parsed.id, std::move(parsed.client));
}

// "traffic_data.json" as the monitor reads it at start, then a day's traffic counted on top of
// what it held and written back.
#include "fuzzsupport.h"
#include "monitor/trafficstorage.h"

#include <QDate>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::initialise("fuzz_traffic");
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto today = [] {
        return QDate(2026, 1, 1);
    };
    static const QString file = TrafficStorage(today).storagePath();
    fuzz::writeFile(file, bytes);

    TrafficStorage storage(today);
    storage.todayTraffic();
    storage.updateFromProcNetDev(1000, 2000);
    storage.updateFromProcNetDev(1u << 20, 1u << 21);
    storage.updateFromProcNetDev(~quint64(0) / 2, ~quint64(0) / 2);
    storage.todayTraffic();
    return 0;
}

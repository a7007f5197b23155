// nvidia-smi's loop output as the GPU monitor reads it: CSV lines, one per adapter and second,
// then the figures looked up by PCI address.
#include "fuzzsupport.h"
#include "monitor/nvidiasmireader.h"

#include <QBuffer>

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::initialise("fuzz_nvidia_smi");
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer output(&bytes);
    output.open(QIODevice::ReadOnly);

    NvidiaSmiReader reader;
    reader.setClock([] { return qint64(0); });
    reader.readLinesFrom(output);
    for (const char *address : {"0000:01:00.0", "00000000:01:00.0", "", "zz:"}) {
        const std::optional<NvidiaSmiReader::Reading> reading =
            reader.reading(QString::fromLatin1(address));
        // Whatever the tool writes, the figures are numbers: a load, and -1 or a temperature.
        if (reading && (!std::isfinite(reading->usage) || !std::isfinite(reading->temperature)))
            std::abort();
    }
    return 0;
}

// cava's raw output as the pill reads it from the child: 16-bit little-endian bar levels that
// arrive in chunks of any size. The input gives the chunking: each chunk is a length byte and
// that many bytes; the length byte 255 instead sets the bar count from the next byte, as the
// user changing the setting mid-stream does.
#include "fuzzsupport.h"
#include "visualizer/visualizerengine.h"

#include <algorithm>

namespace {

constexpr uint8_t kSetBarCount = 255;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::initialise("fuzz_cava_stream");
    VisualizerEngine engine;
    engine.setPlaying(true);
    size_t at = 0;
    while (at < size) {
        const uint8_t length = data[at++];
        if (length == kSetBarCount) {
            if (at < size)
                engine.setBarCount(int(data[at++]) - 8);
            continue;
        }
        const size_t taken = std::min<size_t>(length, size - at);
        engine.processCavaOutput(
            QByteArray(reinterpret_cast<const char *>(data + at), qsizetype(taken)));
        at += taken;
        engine.currentData();
        engine.peakData();
        engine.isSilent();
    }
    return 0;
}

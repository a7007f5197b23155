// An animation package as the monitor applet finds it: "animation.json" (the input) in a
// package folder with frames, scanned by the registry, chosen and driven by loads.
#include "animation/animationregistry.h"
#include "fuzzsupport.h"

#include <limits>

namespace {

// Writes six active frames and one idle frame. They are written once per process because every
// input shares the same package folder; only animation.json changes between inputs.
void writePackageFrames()
{
    const QByteArray frame = QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    for (int index = 0; index < 6; ++index)
        fuzz::writeFile(
            QStringLiteral("animations/fuzzed/active/sprite-%1-symbolic.svg").arg(index), frame);
    fuzz::writeFile(QStringLiteral("animations/fuzzed/idle/sprite-0-symbolic.svg"), frame);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::initialise("fuzz_animation");
    // The static initialiser calls writePackageFrames on the first input only.
    static const bool framesWritten = (writePackageFrames(), true);
    Q_UNUSED(framesWritten);
    fuzz::writeFile(QStringLiteral("animations/fuzzed/animation.json"),
                    QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));

    AnimationRegistry registry;
    registry.scanDirectory(fuzz::path(QStringLiteral("animations")));
    const QStringList ids = registry.animationIds();
    for (const QString &id : ids) {
        registry.selectAnimation(id);
        registry.currentDisplayName();
        registry.setIdleThreshold(5.0);
        // The loads are zero, a value just below the idle threshold set above, full, a huge value,
        // a negative value and NaN. They reach the registry's handling of out-of-range and
        // non-comparable numbers.
        for (double load :
             {0.0, 4.0, 50.0, 100.0, 1e300, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
            registry.updateData(load);
            registry.currentFrameUrl();
        }
        // One more load runs with the speed inverted, before the animation is stopped and the next
        // id is selected.
        registry.setSpeedInverted(true);
        registry.updateData(75.0);
        registry.currentFrameUrl();
        registry.stopCurrent();
    }
    fuzz::processEvents();
    return 0;
}

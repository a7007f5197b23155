#pragma once

#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>

// The monitor applet's pure rules: the animation speed for a load and the uptime text.
namespace AppletRules {

struct LoadSpeed
{
    double loadAbove;
    int speed;
};

// Frame interval in milliseconds for a load in percent: the busier, the faster.
constexpr std::array<LoadSpeed, 3> kLoadSpeeds = {{{80.0, 300}, {60.0, 500}, {40.0, 800}}};
constexpr int kIdleSpeed = 1000;

// The largest of the readings; one that is not a number does not hide the others, and with
// none that is a number the load is not a number either.
inline double combinedLoad(std::initializer_list<double> readings)
{
    double load = std::numeric_limits<double>::quiet_NaN();
    for (const double reading : readings)
        load = std::fmax(load, reading);
    return load;
}

// A load that is not a number gives the idle speed.
inline int animationSpeed(double load, bool inverted)
{
    if (inverted)
        load = 100.0 - load;
    for (const LoadSpeed &step : kLoadSpeeds) {
        if (load > step.loadAbove)
            return step.speed;
    }
    return kIdleSpeed;
}

// Whole seconds of an uptime reading, bounded so that no reading overflows an int.
inline int wholeSeconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    return int(std::min(seconds, double(std::numeric_limits<int>::max())));
}

inline QString uptimeText(int seconds)
{
    const int hours = seconds / 3600;
    const int minutes = (seconds - hours * 3600) / 60;
    if (hours < 1)
        return QStringLiteral("%1分钟").arg(minutes);
    return QStringLiteral("%1小时%2分钟").arg(hours).arg(minutes);
}

} // namespace AppletRules

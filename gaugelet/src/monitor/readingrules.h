#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <cmath>
#include <optional>

// Rules every monitor applies to what it reads.
namespace ReadingRules {

// Rates at or above this are counter glitches, not traffic (100 GB/s).
constexpr double RateCeiling = 1e11;

// Stores the value when it differs (relative fuzzy comparison); true when it did.
inline bool assignIfDifferent(double &stored, double value)
{
    if (qFuzzyCompare(stored, value))
        return false;
    stored = value;
    return true;
}

inline bool isPublishableRate(double rate)
{
    return rate > 0 && rate < RateCeiling;
}

// A figure from a kernel file or a tool's output. toDouble() also takes "nan" and "inf", which no
// such figure means: those do not parse.
inline std::optional<double> finiteNumber(const QString &text)
{
    bool parsed = false;
    const double value = text.toDouble(&parsed);
    if (!parsed || !std::isfinite(value))
        return std::nullopt;
    return value;
}

inline qint64 wallClockMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace ReadingRules

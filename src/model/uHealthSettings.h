#pragma once

#include <algorithm>
#include <cmath>

// Section HEALTH: when a node counts as silent or dead. Its usual interval is learnt from its own
// traffic; until then DefaultInterval stands in.
struct THealthSettings {
    double DefaultInterval = 900; // seconds
    double SilentAfter = 2;       // times the interval
    double DeadAfter = 5;         // times the interval

    bool operator==(const THealthSettings&) const = default;
};

// Values the health model can work with: a positive interval, multiples of at least 1, dead no
// earlier than silent. What is no finite number takes its default.
inline THealthSettings UsableHealthSettings(THealthSettings settings) {
    const THealthSettings defaults;
    if (!std::isfinite(settings.DefaultInterval) || settings.DefaultInterval <= 0)
        settings.DefaultInterval = defaults.DefaultInterval;
    if (!std::isfinite(settings.SilentAfter))
        settings.SilentAfter = defaults.SilentAfter;
    if (!std::isfinite(settings.DeadAfter))
        settings.DeadAfter = defaults.DeadAfter;
    settings.SilentAfter = std::max(settings.SilentAfter, 1.0);
    settings.DeadAfter = std::max(settings.DeadAfter, settings.SilentAfter);
    return settings;
}

/*
 * Keeps pending actions ordered by due time, then by insertion number, and runs them in that
 * order.
 */
#include "uSimScheduler.h"

#include <algorithm>

void TSimScheduler::At(TSimTime when, std::function<void()> action) {
    FPending.emplace(std::make_pair(std::max(when, FNow), FSequence++), std::move(action));
}

void TSimScheduler::AdvanceTo(TSimTime until) {
    while (!FPending.empty() && FPending.begin()->first.first <= until) {
        // Taken out before it runs, so the action can add entries itself.
        auto due = FPending.extract(FPending.begin());
        FNow = due.key().first;
        due.mapped()();
    }
    FNow = std::max(FNow, until);
}

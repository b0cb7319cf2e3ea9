#include "services/uLogRateLimit.h"

#include "model/uTextFormat.h"

#include <algorithm>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsTraffic(std::string_view category) {
    return category == "RX" || category == "TX" || category == "!TX" || category == "FWD";
}

// FNV-1a: cheap, and a flood of long lines costs one pass over each.
class THash {
public:
    void Add(char c) {
        Value ^= static_cast<unsigned char>(c);
        Value *= 0x100000001b3ULL;
    }
    void Add(std::string_view text) {
        for (const char c : text)
            Add(c);
    }
    uint64_t Value = 0xcbf29ce484222325ULL;
};

// A number, with its thousands separators and decimal point, counts as one mark.
void AddPattern(THash& hash, std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        if (!IsDigit(text[i])) {
            hash.Add(text[i++]);
            continue;
        }
        while (i < text.size() && (IsDigit(text[i]) || ((text[i] == ',' || text[i] == '.') &&
                                                        i + 1 < text.size() && IsDigit(text[i + 1]))))
            ++i;
        hash.Add('\x01');
    }
}

uint64_t SourceKey(std::string_view category, std::string_view text) {
    THash hash;
    hash.Add(category);
    hash.Add('\0');
    if (IsTraffic(category))
        hash.Add(text);
    else
        AddPattern(hash, text);
    return hash.Value;
}

} // namespace

TLogRateLimit::TSource* TLogRateLimit::Find(std::string_view category, std::string_view text, TTime now) {
    const uint64_t key = SourceKey(category, text);
    if (const auto found = Sources.find(key); found != Sources.end())
        return &found->second;
    // A flood of lines that each differ fills the table in a moment: it is swept once a second.
    if (Sources.size() >= MaxSources && now - LastSweep >= std::chrono::seconds(1))
        ForgetQuietSources(now);
    if (Sources.size() >= MaxSources)
        return nullptr;
    TSource& source = Sources[key];
    source.Category = category;
    source.SecondStart = now;
    return &source;
}

bool TLogRateLimit::Admit(std::string_view category, std::string_view text, TTime now) {
    TSource* source = Find(category, text, now);
    if (!source)
        return true;
    if (source->Counting) {
        ++source->Counted;
        return false;
    }
    if (now - source->SecondStart >= std::chrono::seconds(1)) {
        source->SecondStart = now;
        source->InSecond = 0;
    }
    if (++source->InSecond <= LinesPerSecond)
        return true;
    source->Counting = true;
    source->IntervalStart = now;
    source->Counted = 1;
    ++CountingSources;
    return false;
}

std::vector<TLogRateLimit::TSummary> TLogRateLimit::TakeSummaries(TTime now) {
    std::vector<TSummary> summaries;
    for (auto entry = Sources.begin(); entry != Sources.end();) {
        TSource& source = entry->second;
        if (!source.Counting || now - source.IntervalStart < Interval) {
            ++entry;
            continue;
        }
        if (source.Counted > 0)
            summaries.push_back(Summary(source, Interval));
        // Still above the rate all through the interval: the flood goes on, and so does counting.
        if (source.Counted > uint64_t(LinesPerSecond) * uint64_t(Interval / std::chrono::seconds(1))) {
            source.IntervalStart = now;
            source.Counted = 0;
            ++entry;
            continue;
        }
        --CountingSources;
        entry = Sources.erase(entry);
    }
    ForgetQuietSources(now);
    return summaries;
}

std::vector<TLogRateLimit::TSummary> TLogRateLimit::TakeAllSummaries(TTime now) {
    std::vector<TSummary> summaries;
    for (const auto& [key, source] : Sources)
        if (source.Counting && source.Counted > 0)
            summaries.push_back(Summary(source, now - source.IntervalStart));
    Sources.clear();
    CountingSources = 0;
    return summaries;
}

void TLogRateLimit::ForgetQuietSources(TTime now) {
    LastSweep = now;
    std::erase_if(Sources, [now](const auto& entry) {
        return !entry.second.Counting && now - entry.second.SecondStart >= std::chrono::seconds(1);
    });
}

TLogRateLimit::TSummary TLogRateLimit::Summary(const TSource& source, TTime span) {
    // Whole seconds, rounded up: a flood of a moment is "the last 1 s".
    const auto seconds = std::max<int64_t>(1, (span.count() + 999) / 1000);
    const char* lines = source.Counted == 1 ? " more such line" : " more such lines";
    return {source.Category, "\u2026 " + GroupedNumber(source.Counted) + lines + " in the last " +
                                 std::to_string(seconds) + " s"};
}

#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

// What a full queue does with one more item.
enum class TQueueFull {
    Wait,       // the producer waits until the consumer has taken some: nothing is lost
    DropOldest, // the oldest item makes room and is counted: the producer never waits
};

struct TQueuePolicy {
    size_t Capacity = 50'000;
    TQueueFull WhenFull = TQueueFull::DropOldest;
};

// Items on their way from a producer to a consumer, never more than Capacity of them. It lives
// under its owner's mutex: every call expects that lock held, and a producer that waits releases
// it meanwhile. Drops are counted until the owner asks, so that it can tell them in one line.
template <class T> class TBoundedQueue {
public:
    explicit TBoundedQueue(TQueuePolicy policy) : Policy(policy) {
        if (Policy.Capacity == 0)
            Policy.Capacity = 1;
    }

    size_t Capacity() const { return Policy.Capacity; }
    size_t Size() const { return Items.size(); }
    bool Empty() const { return Items.empty(); }
    bool Full() const { return Items.size() >= Policy.Capacity; }
    // Every item ever pushed, the dropped ones too: a mark for "everything pushed so far".
    uint64_t Pushed() const { return PushedCount; }
    // Of those, the ones taken or dropped: the next item to come out is number Consumed().
    uint64_t Consumed() const { return PushedCount - Items.size(); }

    // Adds the item. A full queue waits for room under Wait and drops its oldest item under
    // DropOldest.
    void Push(T item, std::unique_lock<std::mutex>& lock) {
        if (Full() && Policy.WhenFull == TQueueFull::Wait)
            Room.wait(lock, [this] { return !Full(); });
        if (Full()) {
            Items.pop_front();
            ++DroppedCount;
        }
        Items.push_back(std::move(item));
        ++PushedCount;
    }

    // Moves up to count items into out, oldest first, and wakes a producer waiting for room.
    void Take(std::vector<T>& out, size_t count) {
        count = std::min(count, Items.size());
        out.reserve(out.size() + count);
        for (size_t i = 0; i < count; ++i) {
            out.push_back(std::move(Items.front()));
            Items.pop_front();
        }
        if (count > 0)
            Room.notify_all();
    }

    // The items dropped since the last call.
    uint64_t TakeDropped() { return std::exchange(DroppedCount, 0); }

private:
    TQueuePolicy Policy;
    std::deque<T> Items;
    std::condition_variable Room;
    uint64_t PushedCount = 0;
    uint64_t DroppedCount = 0;
};

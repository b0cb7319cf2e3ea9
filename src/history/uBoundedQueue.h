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
    DropOldest, // the oldest item makes room and is counted: the producer never waits
    Wait,       // the producer waits until the consumer has taken some: nothing is lost
};

// Items on their way from a producer to a consumer, never more than a capacity of them. It lives
// under its owner's mutex: every call expects that lock held, and a producer that waits for room
// releases it meanwhile. Items are numbered in the order they were pushed; drops are counted
// until the owner has told them.
template <class T> class TBoundedQueue {
public:
    TBoundedQueue(size_t capacity, TQueueFull whenFull) { SetPolicy(capacity, whenFull); }

    // While empty, before the producer starts.
    void SetPolicy(size_t capacity, TQueueFull whenFull) {
        Limit = std::max<size_t>(capacity, 1);
        WhenFull = whenFull;
    }

    size_t Capacity() const { return Limit; }
    size_t Size() const { return Items.size(); }
    bool Empty() const { return Items.empty(); }
    bool Full() const { return Items.size() >= Limit; }
    // The number of the oldest item queued: every item before it was taken or dropped.
    uint64_t First() const { return FirstNumber; }
    // The number the next item pushed gets.
    uint64_t End() const { return FirstNumber + Items.size(); }
    uint64_t Dropped() const { return DroppedCount; }
    void ToldDrops() { DroppedCount = 0; }

    // While the consumer cannot take any (its peer is away), a full queue drops its oldest whatever
    // its policy: a producer that waited for it would wait for as long as that lasts.
    void SuspendWaiting(bool suspended) {
        Suspended = suspended;
        if (suspended)
            Room.notify_all();
    }

    void Push(T item, std::unique_lock<std::mutex>& lock) {
        if (Full() && WhenFull == TQueueFull::Wait && !Suspended)
            Room.wait(lock, [this] { return !Full() || Suspended; });
        Items.push_back(std::move(item));
        DropBeyondCapacity();
    }

    // Moves up to count items into out, oldest first, and wakes a producer waiting for room.
    void Take(std::vector<T>& out, size_t count) {
        count = std::min(count, Items.size());
        out.reserve(out.size() + count);
        for (size_t i = 0; i < count; ++i) {
            out.push_back(std::move(Items.front()));
            Items.pop_front();
        }
        FirstNumber += count;
        if (count > 0)
            Room.notify_all();
    }

    // Items taken from the queue, from index from of taken on, go back to its front, where they
    // were; beyond the capacity the oldest go.
    void PutBack(std::vector<T>& taken, size_t from) {
        for (size_t i = taken.size(); i > from; --i)
            Items.push_front(std::move(taken[i - 1]));
        FirstNumber -= taken.size() - from;
        DropBeyondCapacity();
    }

    // Every item goes, uncounted: for a consumer that will never take them.
    void Clear() {
        FirstNumber += Items.size();
        Items.clear();
        Room.notify_all();
    }

private:
    void DropBeyondCapacity() {
        while (Items.size() > Limit) {
            Items.pop_front();
            ++FirstNumber;
            ++DroppedCount;
        }
    }

    size_t Limit = 1;
    TQueueFull WhenFull = TQueueFull::DropOldest;
    bool Suspended = false;
    std::deque<T> Items;
    std::condition_variable Room;
    uint64_t FirstNumber = 0;
    uint64_t DroppedCount = 0;
};

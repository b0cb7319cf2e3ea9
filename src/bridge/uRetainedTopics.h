#pragma once

#include "transport/uMQTTTopics.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

// What the bridge holds on the broker: the newest payload of each of its retained topics, and a
// bounded queue of the topics the broker has yet to get, in the order they changed. A topic
// queued again keeps its place and goes out with its newest payload. A change that finds the
// queue full is dropped as a message, but not its value: the topic is marked, and goes out with
// its newest payload once the queue has room.
class TRetainedTopics {
public:
    using TSlot = uint32_t;
    static constexpr TSlot None = std::numeric_limits<TSlot>::max();

    TRetainedTopics(size_t queueCapacity, size_t topicCapacity);

    // A new topic with its payload; None when topicCapacity topics are held.
    TSlot Add(std::string topic, std::string_view payload);
    // Sets the payload and queues the topic, even for the same payload: a value told again (a
    // button pressed again) is news to the hub.
    void Set(TSlot slot, std::string_view payload) {
        Entries[slot].Message.Payload.assign(payload);
        Enqueue(slot);
    }
    // Queues the topic only when the payload differs: a config, a node's facts.
    void Update(TSlot slot, std::string_view payload);
    // The broker forgets the topic: an empty payload goes out, and the slot is free once it has.
    void Clear(TSlot slot);
    const TMQTTMessage& Message(TSlot slot) const { return Entries[slot].Message; }

    // Changes are queued only while the broker is there. Open queues every topic anew, for a broker
    // that may have forgotten them: the cleared ones first, so a topic cleared and made again ends
    // up made.
    void Open();
    void Close();

    // The oldest queued topic, or none; Pop once the broker has taken it.
    const TMQTTMessage* Front() const;
    void Pop();
    size_t Queued() const { return Queue.size(); }
    // Changes that found the queue full since the last call.
    size_t TakeDropped();
    // Topics held, cleared ones not yet gone out included.
    size_t Count() const { return Entries.size() - Free.size(); }

private:
    struct TEntry {
        TMQTTMessage Message;
        bool Queued = false;
        bool Cleared = false;
        bool Waiting = false; // changed while the queue was full
    };

    // Inline, as Set: every value received passes here.
    void Enqueue(TSlot slot) {
        TEntry& entry = Entries[slot];
        if (IsOpen && !entry.Queued)
            EnqueueNew(slot);
    }
    void EnqueueNew(TSlot slot);
    void Refill();
    void Release(TSlot slot);

    size_t QueueCapacity;
    size_t TopicCapacity;
    std::vector<TEntry> Entries;
    std::vector<TSlot> Free;
    std::deque<TSlot> Queue;
    std::deque<TSlot> Overflow; // the waiting topics, in the order they found the queue full
    bool IsOpen = false;
    size_t Dropped = 0;
};

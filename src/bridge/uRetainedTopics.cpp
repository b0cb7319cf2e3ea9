/*
 * Moves slot numbers between Free, Queue and Overflow while the messages stay in Entries. Add,
 * Set, Update and Clear lead to Enqueue, which acts only between Open and Close; the sender then
 * alternates Front and Pop, and Pop frees cleared slots and draws waiting ones back in through
 * Refill.
 */
#include "bridge/uRetainedTopics.h"

#include <utility>

TRetainedTopics::TRetainedTopics(size_t queueCapacity, size_t topicCapacity)
    : QueueCapacity(queueCapacity), TopicCapacity(topicCapacity) {}

TRetainedTopics::TSlot TRetainedTopics::Add(std::string topic, std::string_view payload) {
    if (Count() >= TopicCapacity)
        return None;
    TSlot slot;
    if (Free.empty()) {
        slot = TSlot(Entries.size());
        Entries.emplace_back();
    } else {
        slot = Free.back();
        Free.pop_back();
    }
    Entries[slot].Message.Topic = std::move(topic);
    Set(slot, payload);
    return slot;
}

void TRetainedTopics::Update(TSlot slot, std::string_view payload) {
    if (Entries[slot].Message.Payload != payload)
        Set(slot, payload);
}

void TRetainedTopics::Clear(TSlot slot) {
    TEntry& entry = Entries[slot];
    entry.Cleared = true;
    entry.Message.Payload.clear();
    Enqueue(slot);
}

void TRetainedTopics::EnqueueNew(TSlot slot) {
    TEntry& entry = Entries[slot];
    if (Queue.size() >= QueueCapacity) {
        // Every change counts, but a slot enters Overflow once: three changes to one topic while
        // the queue is full add three to Dropped and one entry to Overflow.
        ++Dropped;
        if (!std::exchange(entry.Waiting, true))
            Overflow.push_back(slot);
        return;
    }
    entry.Queued = true;
    Queue.push_back(slot);
}

void TRetainedTopics::Open() {
    Close();
    IsOpen = true;
    // Whatever the queue's capacity: these are the topics held, not a backlog of changes.
    for (const bool cleared : {true, false})
        for (TSlot slot = 0; slot < Entries.size(); ++slot)
            if (TEntry& entry = Entries[slot]; entry.Cleared == cleared && !entry.Message.Topic.empty()) {
                entry.Queued = true;
                Queue.push_back(slot);
            }
}

void TRetainedTopics::Close() {
    IsOpen = false;
    for (const TSlot slot : Queue)
        Entries[slot].Queued = false;
    for (const TSlot slot : Overflow)
        Entries[slot].Waiting = false;
    Queue.clear();
    Overflow.clear();
}

// The pointer reaches into Entries, so an Add that grows the vector invalidates it.
const TMQTTMessage* TRetainedTopics::Front() const {
    return Queue.empty() ? nullptr : &Entries[Queue.front()].Message;
}

// Needs a queued topic: call it only after Front returned one.
void TRetainedTopics::Pop() {
    const TSlot slot = Queue.front();
    Queue.pop_front();
    Entries[slot].Queued = false;
    if (Entries[slot].Cleared)
        Release(slot);
    Refill();
}

// A slot released and made anew meanwhile is waiting no longer, unless it waits again.
void TRetainedTopics::Refill() {
    while (Queue.size() < QueueCapacity && !Overflow.empty()) {
        const TSlot slot = Overflow.front();
        Overflow.pop_front();
        if (std::exchange(Entries[slot].Waiting, false))
            Enqueue(slot);
    }
}

// Resetting the entry empties its topic, which is how Open knows to pass over a free slot.
void TRetainedTopics::Release(TSlot slot) {
    Entries[slot] = {};
    Free.push_back(slot);
}

size_t TRetainedTopics::TakeDropped() {
    return std::exchange(Dropped, 0);
}

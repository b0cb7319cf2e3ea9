#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A gateway line "N;S;C;A;T;P" travels over a broker as the payload P on the topic
// "<prefix>/N/S/C/A/T"; an empty prefix leaves the topic at "N/S/C/A/T".
struct TMQTTMessage {
    std::string Topic;
    std::string Payload;
    bool Retained = false; // received: the broker kept it from before the subscription
};

// The filter that takes every gateway message under the prefix.
std::string SubscriptionFilter(std::string_view prefix);
// Returns an empty text when the prefix can carry gateway messages, else why not.
std::string CheckTopicPrefix(std::string_view prefix);
// Appends the gateway line of a message, with its line feed, to `lines`; a line may hold at most
// longestLine bytes before its line feed.
// Returns an empty text, or why the message is no gateway line (nothing is appended).
std::string AppendLineForMessage(std::string_view prefix, std::string_view topic, std::string_view payload,
                                 size_t longestLine, std::string& lines);
// The message for one line, given without its line feed.
// Returns an empty text, or why the line cannot be published (the message is left as it was).
std::string MessageForLine(std::string_view prefix, std::string_view line, TMQTTMessage& message);

#pragma once

#include <cstdint>
#include <string>

// A capture as a busy network leaves it: 30 % sensor values, 25 % the gateway's debug trace,
// 15 % levels, 8 % battery reports, 6 % presentations, 15 % switches and 1 % garbage.
// The same seed gives the same bytes on every machine: the generator is our own.
class TTrafficMix {
public:
    static constexpr uint64_t DefaultSeed = 26;

    explicit TTrafficMix(uint64_t seed = DefaultSeed) : State(seed) {}

    // count lines, each with its line feed.
    std::string Lines(size_t count) {
        std::string capture;
        capture.reserve(count * 26);
        for (size_t i = 0; i < count; ++i)
            AppendLine(capture);
        return capture;
    }

    void AppendLine(std::string& out) {
        const uint32_t share = Below(100);
        if (share < 30)
            Value(out);
        else if (share < 55)
            Trace(out);
        else if (share < 70)
            Level(out);
        else if (share < 78)
            Battery(out);
        else if (share < 84)
            Presentation(out);
        else if (share < 99)
            Switch(out);
        else
            Garbage(out);
        out += '\n';
    }

private:
    // splitmix64
    uint64_t Next() {
        uint64_t z = (State += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t Below(uint32_t bound) { return static_cast<uint32_t>(Next() % bound); }

    static void Number(std::string& out, uint32_t value) { out += std::to_string(value); }
    void Node(std::string& out) { Number(out, 1 + Below(24)); }
    void Head(std::string& out, uint32_t child, int command, int type) {
        Node(out);
        out += ';';
        Number(out, child);
        out += ';';
        out += std::to_string(command);
        // Now and then a node asks for an acknowledgement.
        out += Below(50) == 0 ? ";1;" : ";0;";
        out += std::to_string(type);
        out += ';';
    }
    void Decimal(std::string& out, uint32_t whole, uint32_t decimals) {
        Number(out, whole);
        out += '.';
        Number(out, Below(decimals));
    }

    void Value(std::string& out) {
        switch (Below(3)) {
        case 0:
            Head(out, 0, 1, 0); // V_TEMP
            Decimal(out, 15 + Below(15), 10);
            break;
        case 1:
            Head(out, 1, 1, 1); // V_HUM
            Decimal(out, 30 + Below(60), 10);
            break;
        default:
            Head(out, 2, 1, 4); // V_PRESSURE
            Decimal(out, 980 + Below(50), 100);
        }
    }

    void Trace(std::string& out) {
        const uint32_t sender = 1 + Below(24);
        out += "0;255;3;0;9;";
        switch (Below(8)) {
        case 0:
            out += "send: 0-0-" + std::to_string(sender) + "-" + std::to_string(sender) +
                   " s=255,c=3,t=6,pt=0,l=1,sg=0,st=" + (Below(4) == 0 ? "fail" : "ok") + ":M";
            break;
        case 1:
            // Not the trace's grammar: a gateway of another build.
            out += "TSF:MSG:READ," + std::to_string(sender) + "-" + std::to_string(sender) +
                   "-0,s=0,c=1,t=0,pt=7,l=5,sg=0:21.5";
            break;
        default:
            out += "read: " + std::to_string(sender) + "-" + std::to_string(sender) +
                   "-0 s=" + std::to_string(Below(3)) + ",c=1,t=" + std::to_string(Below(3)) +
                   ",pt=7,l=5,sg=0:";
            Decimal(out, 15 + Below(15), 10);
        }
    }

    void Level(std::string& out) {
        if (Below(2) == 0) {
            Head(out, 3, 1, 23); // V_LIGHT_LEVEL
            Number(out, Below(1000));
        } else {
            Head(out, 4, 1, 3); // V_PERCENTAGE
            Number(out, Below(101));
        }
    }

    void Battery(std::string& out) {
        Head(out, 255, 3, 0); // I_BATTERY_LEVEL
        Number(out, 20 + Below(81));
    }

    void Presentation(std::string& out) {
        static const char* const Children[] = {"0;0;0;6;Outside temperature",
                                               "1;0;0;7;Humidity",
                                               "2;0;0;8;Pressure",
                                               "3;0;0;16;Light",
                                               "4;0;0;4;Dimmer",
                                               "5;0;0;3;Relay",
                                               "6;0;0;0;Door"};
        Node(out);
        out += ';';
        const uint32_t which = Below(9);
        if (which == 7)
            out += "255;0;0;17;2.3.2";
        else if (which == 8)
            out += "255;0;0;18;2.3.2";
        else
            out += Children[which];
    }

    void Switch(std::string& out) {
        static const int Types[] = {2, 16, 15}; // V_STATUS, V_TRIPPED, V_ARMED
        Head(out, 5 + Below(2), 1, Types[Below(3)]);
        out += Below(2) == 0 ? '0' : '1';
    }

    void Garbage(std::string& out) {
        static const char* const Lines[] = {
            "x;y;1;0;0;p",                         // not numbers
            "300;1;1;0;0;5",                       // node out of range
            "5;1;256;0;0;x",                       // command out of range
            "5;1;1;-1;0;x",                        // negative ack
            "5 ;1;1;0;0;x",                        // blank after the number
            " 5;1;1;0;+0;x",                       // blank and sign before the numbers
            "5;1;1;0;99999999999999999999;x",      // beyond 64 bits
            "1;2;1;0;0;21.5;x",                    // seven fields
            "1;2;1;0;0",                           // five fields
            "1;0;7;0;0;unknown command",           // command above 4
            "5;1;1;0;0;\"a;b\"",                   // a quoted payload holding the separator
            "5;1;1;0;0;21.5\r",                    // a carriage return stays in the payload
            "0;0;3",                               // shorter than a line
            "",                                    // an empty line
            "0;255;3;0;9;read: 1-1-0 s=1,l=abc:x", // a trace number that is none
            "\x01\x02\x7f\x80\xff;1;1;0;0;\xe9",   // bytes of every kind
        };
        out += Lines[Below(sizeof Lines / sizeof Lines[0])];
    }

    uint64_t State;
};

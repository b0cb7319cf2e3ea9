#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

// Cuts a stream into lines without ever holding more than MaxPiece bytes of one: a longer line
// comes in several pieces, so a capture without line feeds cannot exhaust memory.
class TLineReader {
public:
    static constexpr size_t MaxPiece = 1 << 20;

    struct TPiece {
        std::string_view Text; // with the line feed when the line has one
        bool StartsLine = true;
        bool EndsLine = true; // false: the line goes on in the next piece
    };

    explicit TLineReader(std::istream& in);
    // False at the end of the input. The text stays valid until the next call.
    bool Next(TPiece& piece);

private:
    bool Fill();

    std::streambuf* Source;
    std::string Buffer;
    size_t Pos = 0;
    std::string Piece;
    bool AtLineStart = true;
};

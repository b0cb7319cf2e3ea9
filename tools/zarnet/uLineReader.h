#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

// Cuts a stream into lines without ever holding more than MaxPiece bytes of one: a longer line
// comes in several pieces, so a capture without line feeds cannot exhaust memory. A line that
// begins with the marker comes alone; the others come in runs of whole lines where they can,
// so that their reader need not look at each.
class TLineReader {
public:
    static constexpr size_t MaxPiece = 1 << 20;

    struct TPiece {
        std::string_view Text; // with the line feed when the line has one
        bool StartsLine = true;
        bool EndsLine = true; // false: the line goes on in the next piece
    };

    TLineReader(std::istream& in, char marker);
    // False at the end of the input. The text stays valid until the next call.
    bool Next(TPiece& piece);

private:
    bool Fill();
    size_t WholeLineRun() const;

    std::streambuf* Source;
    char Marker;
    std::string Buffer;
    size_t Pos = 0;
    std::string Piece;
    bool AtLineStart = true;
};

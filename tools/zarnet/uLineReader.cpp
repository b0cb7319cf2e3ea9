/*
 * Reads the stream's buffer in blocks and hands its bytes out piece by piece, each byte once and
 * in order. Next prefers a run of whole lines, given as a view straight into Buffer; a marker
 * line, or a line the block cuts off, is instead put together in Piece. Pos and AtLineStart carry
 * the state from call to call.
 */
#include "uLineReader.h"

#include <algorithm>
#include <cstring>
#include <istream>

namespace {

constexpr std::streamsize BlockSize = 64 * 1024;

} // namespace

TLineReader::TLineReader(std::istream& in, char marker) : Source(in.rdbuf()), Marker(marker) {}

// Overwrites the block, so it may run only when Pos has reached its end. A stream without a buffer
// reads as empty input.
bool TLineReader::Fill() {
    Buffer.resize(static_cast<size_t>(BlockSize));
    const std::streamsize got = Source ? Source->sgetn(Buffer.data(), BlockSize) : 0;
    Buffer.resize(static_cast<size_t>(std::max<std::streamsize>(got, 0)));
    Pos = 0;
    return !Buffer.empty();
}

// The bytes of the whole lines at Pos up to the first later line that begins with the marker;
// 0 when the line at Pos begins with it or does not end in the buffer.
size_t TLineReader::WholeLineRun() const {
    // Next calls this only with bytes left, so front() has one to look at. With marker "!",
    // "a\nb\n!x\n" gives 4, the two lines before "!x"; "ab\ncd" gives 3 and leaves "cd" to be
    // joined with the next block.
    const std::string_view rest = std::string_view(Buffer).substr(Pos);
    if (rest.front() == Marker)
        return 0;
    size_t end = rest.size();
    for (size_t at = rest.find(Marker, 1); at != std::string_view::npos; at = rest.find(Marker, at + 1)) {
        if (rest[at - 1] == '\n') {
            end = at;
            break;
        }
    }
    const size_t lastLineFeed = rest.rfind('\n', end - 1);
    return lastLineFeed == std::string_view::npos ? 0 : lastLineFeed + 1;
}

bool TLineReader::Next(TPiece& piece) {
    if (AtLineStart && (Pos < Buffer.size() || Fill())) {
        if (const size_t run = WholeLineRun(); run > 0) {
            piece = {std::string_view(Buffer).substr(Pos, run), true, true};
            Pos += run;
            return true;
        }
    }
    Piece.clear();
    piece.StartsLine = AtLineStart;
    for (;;) {
        if (Pos == Buffer.size() && !Fill()) {
            // The input ends without a line feed.
            piece.Text = Piece;
            piece.EndsLine = true;
            AtLineStart = true;
            return !Piece.empty();
        }
        const char* begin = Buffer.data() + Pos;
        // Never 0: the buffer has bytes here, and a Piece that reaches MaxPiece is returned at
        // once.
        const size_t take = std::min(Buffer.size() - Pos, MaxPiece - Piece.size());
        if (const void* lineFeed = std::memchr(begin, '\n', take)) {
            const size_t length = static_cast<size_t>(static_cast<const char*>(lineFeed) - begin) + 1;
            Piece.append(begin, length);
            Pos += length;
            piece.Text = Piece;
            piece.EndsLine = true;
            AtLineStart = true;
            return true;
        }
        Piece.append(begin, take);
        Pos += take;
        if (Piece.size() == MaxPiece) {
            piece.Text = Piece;
            piece.EndsLine = false;
            AtLineStart = false;
            return true;
        }
    }
}

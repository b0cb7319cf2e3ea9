/*
 * Reads the stream buffer in blocks and assembles pieces from them. Next copies bytes from Buffer
 * to Piece until it meets a line feed, the size limit or the end of input, and calls Fill whenever
 * the block is used up.
 */
#include "uLineReader.h"

#include <algorithm>
#include <cstring>
#include <istream>

namespace {

constexpr std::streamsize BlockSize = 64 * 1024;

} // namespace

TLineReader::TLineReader(std::istream& in) : Source(in.rdbuf()) {}

bool TLineReader::Fill() {
    Buffer.resize(static_cast<size_t>(BlockSize));
    // A stream without a buffer reads as empty input.
    const std::streamsize got = Source ? Source->sgetn(Buffer.data(), BlockSize) : 0;
    Buffer.resize(static_cast<size_t>(std::max<std::streamsize>(got, 0)));
    Pos = 0;
    return !Buffer.empty();
}

bool TLineReader::Next(TPiece& piece) {
    Piece.clear();
    piece.StartsLine = AtLineStart;
    for (;;) {
        if (Pos == Buffer.size() && !Fill()) {
            // The input ends without a line feed.
            piece.Text = Piece;
            piece.EndsLine = true;
            AtLineStart = true;
            // An empty piece here means nothing was left, so callers never get true with an empty
            // text.
            return !Piece.empty();
        }
        const char* begin = Buffer.data() + Pos;
        // Both terms are above zero here, so each round makes progress and Piece cannot pass
        // MaxPiece.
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

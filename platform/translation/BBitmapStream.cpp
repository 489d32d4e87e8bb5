// The bitmap stream over a BBitmap: a 32-byte header followed by the pixel rows, mapped onto
// the bitmap's own rows (whose padding may differ from the stream's).
#include "BBitmapStream.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "BBitmap.h"
#include "BitmapStreamFormat.h"
#include "Errors.h"

namespace {

// Signed like the stream positions it is compared with, so tests such as at < kHeaderSize mix no
// signed and unsigned values.
constexpr off_t kHeaderSize = B_TRANSLATOR_BITMAP_HEADER_SIZE;
constexpr uint32 kWholeHeader = 0xffffffff;
// fHeaderWritten holds one bit per header byte.
static_assert(kHeaderSize == 32);

// What a write that stopped early reports: the bytes taken, or the reason when none were.
ssize_t partial(size_t done, status_t error) {
    // The count wins over the error: if 40 bytes were taken before a refusal, the caller gets 40
    // and meets the error itself when it writes on from there, since done is then 0.
    return done > 0 ? static_cast<ssize_t>(done) : static_cast<ssize_t>(error);
}

} // namespace

BBitmapStream::BBitmapStream(BBitmap* bitmap)
    : fBitmap(nullptr), fHeader(), fHeaderWritten(0), fLayout(), fPosition(0) {
    adopt(bitmap);
}

BBitmapStream::~BBitmapStream() {
    delete fBitmap;
}

// Brings the stream's state in line with a new bitmap or with none. A bitmap held before is not
// deleted here, so it must have been given away first; fPosition is left to the caller.
void BBitmapStream::adopt(BBitmap* bitmap) {
    fBitmap = bitmap;
    fHeaderWritten = 0;
    memset(fHeader, 0, sizeof fHeader);
    if (bitmap == nullptr || !bitmap->IsValid())
        return;
    BRect bounds = bitmap->Bounds();
    // Bounds include their last pixel, so edges 0 and 9 make 10 pixels, hence the + 1. Taking the
    // bitmap's own row length means stream rows and bitmap rows coincide for an adopted bitmap.
    fLayout = bitmap_stream::headerFor(bounds.IntegerWidth() + 1, bounds.IntegerHeight() + 1,
                                       bitmap->BytesPerRow(), bitmap->ColorSpace());
    bitmap_stream::writeHeader(fLayout, fHeader);
}

off_t BBitmapStream::Size() const {
    if (fBitmap != nullptr && fBitmap->IsValid())
        return kHeaderSize + fLayout.dataSize;
    // The header bytes written so far, up to the last one.
    off_t size = 0;
    // Gaps count as part of the size: with bytes 0 to 3 and byte 8 written, the result is 9.
    for (int i = 0; i < kHeaderSize; i++)
        if (fHeaderWritten & (1u << i))
            size = i + 1;
    return size;
}

// Maps a pixel offset to memory when the two row lengths differ. With stream rows of 12 bytes and
// bitmap rows of 8, offset 26 is row 2, column 2: rowRest is 10, inRow is 6 and the pointer is
// Bits() + 18.
uint8* BBitmapStream::pixelBytes(uint64 offset, size_t* inRow, size_t* rowRest) const {
    // Only bytes behind the header of a valid bitmap, within its pixel data, get here.
    assert(fBitmap != nullptr && fBitmap->IsValid() && offset < fLayout.dataSize);
    uint64 row = offset / fLayout.rowBytes;
    uint64 column = offset % fLayout.rowBytes;
    *rowRest = static_cast<size_t>(fLayout.rowBytes - column);
    uint64 bitmapRow = static_cast<uint64>(fBitmap->BytesPerRow());
    // The offset lies in padding that only the stream has. With the same rows, offset 21 is column
    // 9, past the bitmap's 8 bytes, so callers must check for zero bytes before using the pointer.
    if (column >= bitmapRow) {
        *inRow = 0;
        return nullptr;
    }
    *inRow = static_cast<size_t>(bitmapRow - column);
    return static_cast<uint8*>(fBitmap->Bits()) + row * bitmapRow + column;
}

ssize_t BBitmapStream::ReadAt(off_t position, void* buffer, size_t size) {
    if (position < 0 || (buffer == nullptr && size > 0))
        return B_BAD_VALUE;
    off_t end = Size();
    if (position >= end || size == 0)
        return 0;
    // Cutting the request at the end here means the loop never asks pixelBytes for an offset
    // outside the data.
    size_t count = static_cast<size_t>(std::min<off_t>(static_cast<off_t>(size), end - position));
    uint8* out = static_cast<uint8*>(buffer);
    size_t done = 0;
    // Each round handles the rest of the header or of one row. A read of 10 bytes at position 30
    // takes 2 header bytes, then starts at pixel offset 0.
    while (done < count) {
        off_t at = position + static_cast<off_t>(done);
        if (at < kHeaderSize) {
            size_t piece = std::min(count - done, static_cast<size_t>(kHeaderSize - at));
            memcpy(out + done, fHeader + at, piece);
            done += piece;
            continue;
        }
        size_t inRow, rowRest;
        uint8* pixels = pixelBytes(static_cast<uint64>(at - kHeaderSize), &inRow, &rowRest);
        size_t piece = std::min(count - done, rowRest);
        // inRow can exceed rowRest when the bitmap's rows are the longer ones, so both limits are
        // needed.
        size_t copied = std::min(piece, inRow);
        if (copied > 0)
            memcpy(out + done, pixels, copied);
        // Padding still counts as read, which keeps later rows at their proper place in the
        // caller's buffer.
        memset(out + done + copied, 0, piece - copied);
        done += piece;
    }
    return static_cast<ssize_t>(count);
}

ssize_t BBitmapStream::WriteAt(off_t position, const void* buffer, size_t size) {
    if (position < 0 || (buffer == nullptr && size > 0))
        return B_BAD_VALUE;
    if (size == 0)
        return 0;
    const uint8* in = static_cast<const uint8*>(buffer);
    size_t done = 0;
    while (done < size) {
        off_t at = position + static_cast<off_t>(done);
        // Asked anew each round, because one write may complete the header, create the bitmap and
        // go on into its pixels.
        bool haveBitmap = fBitmap != nullptr && fBitmap->IsValid();
        if (at < kHeaderSize) {
            // Header bytes: recorded until the header is whole, then only confirmed.
            size_t piece = std::min(size - done, static_cast<size_t>(kHeaderSize - at));
            if (fBitmap != nullptr) {
                // The comparison covers the whole piece, so a single differing byte refuses all of
                // it.
                if (memcmp(fHeader + at, in + done, piece) != 0)
                    return partial(done, B_NOT_ALLOWED);
            } else {
                memcpy(fHeader + at, in + done, piece);
                // Marking single bytes lets the header arrive in any order and in pieces of any
                // size; writing a byte twice sets the same bit again.
                for (size_t i = 0; i < piece; i++)
                    fHeaderWritten |= 1u << (at + i);
            }
            done += piece;
            if (fBitmap == nullptr && fHeaderWritten == kWholeHeader) {
                status_t status = makeBitmapFromHeader();
                // The failure is returned even though bytes were taken, so a bad header is never
                // reported as a partial success.
                if (status != B_OK)
                    return status;
            }
            continue;
        }
        // Pixel bytes, one row's piece at a time; what lies beyond a bitmap row is dropped.
        if (!haveBitmap)
            return partial(done, B_NO_INIT);
        uint64 offset = static_cast<uint64>(at - kHeaderSize);
        if (offset >= fLayout.dataSize)
            return partial(done, B_BAD_VALUE);
        size_t inRow, rowRest;
        uint8* pixels = pixelBytes(offset, &inRow, &rowRest);
        size_t piece = std::min(size - done, rowRest);
        size_t copied = std::min(piece, inRow);
        if (copied > 0)
            memcpy(pixels, in + done, copied);
        // Advances by the whole piece, dropped padding included, so the next input byte meets the
        // start of the next stream row.
        done += piece;
    }
    return static_cast<ssize_t>(done);
}

status_t BBitmapStream::makeBitmapFromHeader() {
    // Whatever happens, the header written so far is used up.
    fHeaderWritten = 0;
    TranslatorBitmap header;
    bitmap_stream::Geometry geometry;
    // The check comes before the allocation, so only bounds within the accepted limits reach
    // BBitmap.
    if (!bitmap_stream::readHeader(fHeader, &header) ||
        bitmap_stream::check(header, &geometry) != B_OK)
        return B_ILLEGAL_DATA;
    BBitmap* bitmap = new (std::nothrow) BBitmap(header.bounds, header.colors);
    if (bitmap == nullptr || !bitmap->IsValid()) {
        delete bitmap;
        return B_NO_MEMORY;
    }
    fBitmap = bitmap;
    // Keeps the row length the writer announced, not the new bitmap's, since the pixels that
    // follow are laid out by it; pixelBytes reconciles the two.
    fLayout = header;
    return B_OK;
}

off_t BBitmapStream::Seek(off_t position, uint32 seekMode) {
    off_t target = seekTarget(position, seekMode, fPosition, Size(), off_t(1) << 40);
    // A negative target is an error code, and the position then stays where it was.
    if (target >= 0)
        fPosition = target;
    return target;
}

off_t BBitmapStream::Position() const {
    return fPosition;
}

status_t BBitmapStream::SetSize(off_t size) {
    return size == Size() ? B_OK : B_NOT_ALLOWED;
}

status_t BBitmapStream::GetSize(off_t* size) const {
    if (size == nullptr)
        return B_BAD_VALUE;
    *size = Size();
    return B_OK;
}

status_t BBitmapStream::DetachBitmap(BBitmap** bitmap) {
    if (bitmap == nullptr)
        return B_BAD_VALUE;
    if (fBitmap == nullptr)
        return B_ERROR;
    *bitmap = fBitmap;
    fBitmap = nullptr;
    // Clears the header bytes and the written mask, so the stream can take a new header from its
    // first byte.
    adopt(nullptr);
    fPosition = 0;
    return B_OK;
}

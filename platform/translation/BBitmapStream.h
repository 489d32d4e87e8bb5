// A bitmap seen as a bitmap stream ('bits': a TranslatorBitmap header and the pixels), for
// translating bitmaps into other formats and streams into bitmaps.
#pragma once

#include "BPositionIO.h"
#include "TranslationDefs.h"

class BBitmap;

class BBitmapStream : public BPositionIO {
public:
    // Takes ownership of bitmap (may be NULL: an empty stream to write a bitmap into). An
    // invalid bitmap is owned all the same but gives an empty stream.
    explicit BBitmapStream(BBitmap* bitmap = nullptr);
    // Deletes the bitmap unless it was detached.
    ~BBitmapStream() override;

    // Reading gives the header and then the bitmap's bytes; a row's bytes beyond the bitmap's
    // own row read as 0.
    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    // Writing into an empty stream: once the 32 header bytes are complete (B_ILLEGAL_DATA if
    // they do not describe a bitmap) a bitmap of those bounds and colour space is made, and
    // the following bytes are its pixels. Bytes of an existing header may only be written
    // again unchanged (B_NOT_ALLOWED); pixel bytes before the header is complete give
    // B_NO_INIT. Nothing is written past the end of the pixels.
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override;
    // The size is the header plus the pixels; only that size can be "set" (B_NOT_ALLOWED).
    status_t SetSize(off_t size) override;
    status_t GetSize(off_t* size) const override;
    off_t Size() const;

    // Gives the bitmap to the caller; the stream becomes empty and forgets it. B_BAD_VALUE for
    // NULL, B_ERROR when there is no bitmap.
    status_t DetachBitmap(BBitmap** bitmap);

private:
    void adopt(BBitmap* bitmap);
    // Called when the header was written whole into an empty stream: the bitmap it describes.
    // B_ILLEGAL_DATA or B_NO_MEMORY leave the stream empty again.
    status_t makeBitmapFromHeader();
    // The bitmap's bytes for stream data offset, and how many follow in the same row.
    uint8* pixelBytes(uint64 offset, size_t* inRow, size_t* rowRest) const;

    BBitmap* fBitmap;
    uint8 fHeader[B_TRANSLATOR_BITMAP_HEADER_SIZE];
    uint32 fHeaderWritten;    // one bit per header byte written so far, while there is no bitmap
    TranslatorBitmap fLayout; // valid while there is a bitmap
    off_t fPosition;
};

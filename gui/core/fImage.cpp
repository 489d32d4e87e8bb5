// A bitmap image loaded through the translators.
#include "fImage.h"

#include <cstring>

#include "BBitmap.h"
#include "BBitmapStream.h"
#include "BFile.h"
#include "BMallocIO.h"
#include "BNode.h"
#include "BNodeInfo.h"
#include "BTranslatorRoster.h"
#include "Errors.h"
#include "fFactory.h"
#include "fScriptMethod.h"

namespace {

constexpr fScriptMethod<fImage> imageMethods[] = {
    {"ImageFile",
     {ScriptString},
     [](fImage& image, const fScriptValues& values, fReturnValue& result) {
         result = image.loadFromFile(values[0].text);
     }},
    {"BigIcon",
     {ScriptString},
     [](fImage& image, const fScriptValues& values, fReturnValue& result) {
         result = image.loadBigIcon(values[0].text);
     }},
};

// Rectangle edges are inclusive, so a 16 pixel icon runs from 0 to 15.
constexpr float kIconEdge = B_MINI_ICON - 1;

constexpr unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr unsigned char kJpegStart[] = {0xff, 0xd8, 0xff};
constexpr unsigned char kStreamMagic[] = {'b', 'i', 't', 's'};

template <size_t N>
bool startsWith(const unsigned char* data, ssize_t length, const unsigned char (&prefix)[N]) {
    // The length is tested first, so memcmp never reads past what was read. The cast keeps the
    // comparison signed: a failed read with a negative length is then too short, instead of
    // turning into a huge unsigned number.
    return length >= static_cast<ssize_t>(N) && memcmp(data, prefix, N) == 0;
}

status_t writeAll(BFile& file, const BMallocIO& content) {
    const auto* data = static_cast<const uint8*>(content.Buffer());
    size_t length = content.BufferLength();
    // A write may take only part of the data: of 10000 bytes with 4096 written, the next round
    // starts at offset 4096 with 5904 left.
    for (size_t done = 0; done < length;) {
        ssize_t written = file.WriteAt(static_cast<off_t>(done), data + done, length - done);
        // A write of zero bytes counts as an error, since retrying it could loop forever.
        if (written <= 0)
            return written < 0 ? static_cast<status_t>(written) : B_IO_ERROR;
        done += static_cast<size_t>(written);
    }
    // Cuts off the tail of a longer old file; it runs last, once all the new bytes are in place.
    return file.SetSize(static_cast<off_t>(length));
}

} // namespace

fImage::fImage() : fileFormat(FileFormat::None) {}

fImage::fImage(fClassInfoDummy1) : fImage(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "f");
}

fImage::fImage(fClassInfoDummy2 tag) : fClassInfo(tag), fileFormat(FileFormat::None) {}

fImage::~fImage() = default;

fReturnValue fImage::doMethod(const char* name, const BList& arguments) {
    return dispatchScriptMethod(imageMethods, *this, name, arguments,
                                [&] { return fClassInfo::doMethod(name, arguments); });
}

void fImage::adopt(BBitmap* newBitmap) {
    // Resetting the pointer to the bitmap it already holds would delete that bitmap and keep a
    // dangling pointer.
    if (newBitmap != bitmap.get())
        bitmap.reset(newBitmap);
    // Cleared even for the same bitmap, so the next getSize measures it afresh.
    size = fPoint();
}

void fImage::setBitmap(BBitmap* newBitmap) {
    adopt(newBitmap);
}

BBitmap* fImage::removeBitmap() {
    // The remembered path and format stay, so a bitmap set later can still be saved to that file.
    size = fPoint();
    return bitmap.release();
}

const fPoint& fImage::getSize() const {
    if (!bitmap) {
        // (0, 0) doubles as the mark for a size not yet computed, so every change of bitmap must
        // reset it. The returned reference is to this cached member and changes with it.
        size = fPoint();
    } else if (size == fPoint()) {
        BRect bounds = bitmap->Bounds();
        size = fPoint(bounds.right + 1, bounds.bottom + 1);
    }
    return size;
}

fImage::FileFormat fImage::formatOf(BFile& file) {
    unsigned char start[sizeof kPngSignature];
    // Reads at offset 0 whatever position the translators left the file at. A file shorter than
    // the buffer is fine, as startsWith checks the count read.
    ssize_t got = file.ReadAt(0, start, sizeof start);
    if (startsWith(start, got, kStreamMagic))
        return FileFormat::BitmapStream;
    if (startsWith(start, got, kPngSignature))
        return FileFormat::Png;
    if (startsWith(start, got, kJpegStart))
        return FileFormat::Jpeg;
    // Such a file can still have loaded, but saveToFile will refuse to write it.
    return FileFormat::None;
}

bool fImage::loadFromFile(const char* path) {
    if (path == nullptr)
        return false;
    BFile file(path, B_READ_ONLY);
    if (file.InitCheck() != B_OK)
        return false;
    BTranslatorRoster* roster = BTranslatorRoster::Default();
    if (roster == nullptr)
        return false;
    BBitmapStream stream;
    // With no format information passed in, the roster identifies the file's format itself.
    if (roster->Translate(&file, nullptr, nullptr, &stream, B_TRANSLATOR_BITMAP) < B_OK)
        return false;
    BBitmap* loaded = nullptr;
    // Detaching takes the bitmap over from the stream, which would otherwise delete it on leaving
    // this function.
    if (stream.DetachBitmap(&loaded) != B_OK || loaded == nullptr)
        return false;
    // Nothing in the image changes before this point. Bitmap, path and format are then replaced
    // together, so that saving uses the format of the right file.
    adopt(loaded);
    fileName = path;
    fileFormat = formatOf(file);
    return true;
}

bool fImage::loadBigIcon(const char* path) {
    if (path == nullptr)
        return false;
    BNode node(path);
    if (node.InitCheck() != B_OK)
        return false;
    BNodeInfo info(&node);
    if (info.InitCheck() != B_OK)
        return false;
    // The old bitmap is deleted here, before the icon is known to exist, because the icon is drawn
    // straight into the adopted one.
    adopt(new BBitmap(BRect(0, 0, kIconEdge, kIconEdge), B_RGBA32));
    if (info.GetIcon(bitmap.get(), B_MINI_ICON) != B_OK) {
        // Drops the new bitmap, which holds no icon, and so leaves the image empty.
        adopt(nullptr);
        return false;
    }
    return true;
}

bool fImage::saveToFile(const char*) {
    if (!bitmap || !fileName)
        return false;
    uint32 type;
    if (fileFormat == FileFormat::Png)
        type = B_PNG_FORMAT;
    else if (fileFormat == FileFormat::BitmapStream)
        type = B_TRANSLATOR_BITMAP;
    else
        return false;
    BTranslatorRoster* roster = BTranslatorRoster::Default();
    if (roster == nullptr)
        return false;

    // The stream borrows the bitmap for the translation and gives it back.
    BMallocIO content;
    // The stream deletes a bitmap it still holds, so the image must let go of it first or both
    // would own it.
    BBitmapStream stream(bitmap.release());
    status_t translated = roster->Translate(&stream, nullptr, nullptr, &content, type);
    BBitmap* lent = nullptr;
    // Comes before the result is checked, so the image gets its bitmap back after a failed
    // translation too.
    stream.DetachBitmap(&lent);
    bitmap.reset(lent);
    if (translated < B_OK)
        return false;

    // Creates the file if it has gone, but does not empty an existing one: writeAll overwrites it
    // from the start and trims it.
    BFile file(fileName->c_str(), B_WRITE_ONLY | B_CREATE_FILE);
    return file.InitCheck() == B_OK && writeAll(file, content) == B_OK;
}

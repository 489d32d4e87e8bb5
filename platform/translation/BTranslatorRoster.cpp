// The built-in translators: the source is read whole, recognised by its first bytes, decoded
// or converted, and written out in one piece.
#include "BTranslatorRoster.h"

#include <cstring>
#include <new>
#include <strings.h>
#include <vector>

#include "BitmapStreamFormat.h"
#include "Errors.h"
#include "ImageCodecs.h"

namespace {

// Sources beyond this are refused before they are read completely.
constexpr size_t kMaxSourceSize = size_t(1) << 30;
constexpr size_t kReadChunk = 64 * 1024;

enum class Format { Unknown, BitmapStream, Png, Jpeg };

// Reads until the source reports 0 bytes, since a short read does not mean the end. On B_OK, data
// holds exactly the bytes read; on failure its contents are of no use.
status_t readAll(BPositionIO* source, std::vector<uint8>* data) {
    size_t used = 0;
    for (;;) {
        try {
            // Makes room for a full chunk after the bytes already held; whatever a short read
            // leaves unfilled is reused next round or trimmed at the end.
            data->resize(used + kReadChunk);
        } catch (const std::bad_alloc&) {
            return B_NO_MEMORY;
        }
        ssize_t got = source->Read(data->data() + used, kReadChunk);
        if (got < 0)
            return static_cast<status_t>(got);
        if (got == 0)
            break;
        used += static_cast<size_t>(got);
        // Tested after each chunk, so a source is given up at most one chunk past the limit,
        // whatever length it has.
        if (used > kMaxSourceSize)
            return B_ILLEGAL_DATA;
    }
    data->resize(used);
    return B_OK;
}

// Repeats until all is written, because a stream may take only part of a request. An error can
// leave some of the data already written.
status_t writeAll(BPositionIO* destination, const uint8* data, size_t size) {
    while (size > 0) {
        ssize_t written = destination->Write(data, size);
        if (written < 0)
            return static_cast<status_t>(written);
        // Without this, a destination that accepts nothing would keep the loop running forever.
        if (written == 0)
            return B_IO_ERROR;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return B_OK;
}

// Cuts off what an earlier, longer content left behind the new data.
status_t cutAfterWritten(BPositionIO* destination) {
    off_t end = destination->Position();
    off_t size = 0;
    // A destination that cannot tell its position or size is left alone and the translation still
    // succeeds. So does one already ending here, which spares streams of fixed size a SetSize
    // call: after 500 bytes, a size of 500 needs no cut and one of 800 does.
    if (end < 0 || destination->GetSize(&size) != B_OK || size <= end)
        return B_OK;
    return destination->SetSize(end);
}

// Looks only at the opening bytes, so a recognised source can still turn out damaged when it is
// parsed or decoded. The size test first keeps the four comparisons inside short data.
Format identify(const std::vector<uint8>& data) {
    if (data.size() >= 4 && data[0] == 'b' && data[1] == 'i' && data[2] == 't' && data[3] == 's')
        return Format::BitmapStream;
    if (image_codecs::isPng(data.data(), data.size()))
        return Format::Png;
    if (image_codecs::isJpeg(data.data(), data.size()))
        return Format::Jpeg;
    return Format::Unknown;
}

// Unknown here means that the hint names none of these translators; Translate then ignores the
// hint and does not fail.
Format formatOfTranslator(int32 translator) {
    switch (translator) {
    case B_BITMAP_STREAM_TRANSLATOR:
        return Format::BitmapStream;
    case B_PNG_TRANSLATOR:
        return Format::Png;
    case B_JPEG_TRANSLATOR:
        return Format::Jpeg;
    default:
        return Format::Unknown;
    }
}

// The header and pixels of a bitmap stream in data, checked against each other.
status_t parseStream(const std::vector<uint8>& data, TranslatorBitmap* header,
                     bitmap_stream::Geometry* geometry) {
    // The order matters: the size test guards the header read and also keeps the subtraction below
    // from wrapping. Bytes beyond dataSize are allowed and ignored, so 32 + 400 bytes suffice for
    // a dataSize of 400 and 500 pass too.
    if (data.size() < B_TRANSLATOR_BITMAP_HEADER_SIZE ||
        !bitmap_stream::readHeader(data.data(), header) ||
        bitmap_stream::check(*header, geometry) != B_OK ||
        data.size() - B_TRANSLATOR_BITMAP_HEADER_SIZE < header->dataSize)
        return B_ILLEGAL_DATA;
    return B_OK;
}

// The header goes first and whole, as a BBitmapStream destination needs it to create the bitmap
// that receives the pixels. The caller guarantees dataSize bytes at pixels.
status_t writeStream(BPositionIO* destination, const TranslatorBitmap& header,
                     const uint8* pixels) {
    uint8 bytes[B_TRANSLATOR_BITMAP_HEADER_SIZE];
    bitmap_stream::writeHeader(header, bytes);
    status_t status = writeAll(destination, bytes, sizeof bytes);
    if (status == B_OK)
        status = writeAll(destination, pixels, header.dataSize);
    return status;
}

// Expects a recognised format: whatever is neither a bitmap stream nor PNG goes to the JPEG
// decoder.
status_t toBitmapStream(Format format, const std::vector<uint8>& data, BPositionIO* destination) {
    if (format == Format::BitmapStream) {
        TranslatorBitmap header;
        bitmap_stream::Geometry geometry;
        status_t status = parseStream(data, &header, &geometry);
        if (status != B_OK)
            return status;
        // The header is written anew from its parsed fields, while the pixels pass through
        // unconverted, keeping their colour space and row padding.
        return writeStream(destination, header, data.data() + B_TRANSLATOR_BITMAP_HEADER_SIZE);
    }
    image_codecs::Image image;
    status_t status = format == Format::Png
                          ? image_codecs::decodePng(data.data(), data.size(), &image)
                          : image_codecs::decodeJpeg(data.data(), data.size(), &image);
    if (status != B_OK)
        return status;
    // Decoded images have no row padding: a width of 100 gives rows of 400 bytes.
    TranslatorBitmap header =
        bitmap_stream::headerFor(image.width, image.height, image.width * 4, B_RGBA32);
    return writeStream(destination, header, image.pixels.data());
}

// Works entirely in memory and writes last, so a bad stream or a failed encoding leaves the
// destination untouched.
status_t toPng(const std::vector<uint8>& data, BPositionIO* destination) {
    TranslatorBitmap header;
    bitmap_stream::Geometry geometry;
    status_t status = parseStream(data, &header, &geometry);
    if (status != B_OK)
        return status;
    std::vector<uint8> rgba, png;
    try {
        // parseStream has already matched the data against the header, which toRGBA relies on
        // because it checks nothing itself.
        bitmap_stream::toRGBA(header, geometry, data.data() + B_TRANSLATOR_BITMAP_HEADER_SIZE,
                              &rgba);
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    }
    status = image_codecs::encodePng(geometry.width, geometry.height, rgba.data(), &png);
    if (status != B_OK)
        return status;
    return writeAll(destination, png.data(), png.size());
}

} // namespace

BTranslatorRoster* BTranslatorRoster::Default() {
    // Stateless, so one object for the whole process, never destroyed.
    static BTranslatorRoster* roster = new BTranslatorRoster;
    return roster;
}

status_t BTranslatorRoster::Translate(BPositionIO* source, const translator_info* hint, BMessage*,
                                      BPositionIO* destination, uint32 wantOutType, uint32,
                                      const char*) {
    if (source == nullptr || destination == nullptr)
        return B_BAD_VALUE;
    if (wantOutType == 0)
        wantOutType = B_TRANSLATOR_BITMAP;
    // Refused before the source is read, so an impossible request does not move its position.
    if (wantOutType != B_TRANSLATOR_BITMAP && wantOutType != B_PNG_FORMAT)
        return B_NO_TRANSLATOR;

    std::vector<uint8> data;
    status_t status = readAll(source, &data);
    if (status != B_OK)
        return status;
    // From here on the source has been read to its end, even when the call goes on to fail.
    Format format = identify(data);
    if (format == Format::Unknown)
        return B_NO_TRANSLATOR;
    if (hint != nullptr) {
        Format hinted = formatOfTranslator(hint->translator);
        // The hint can only narrow the choice: a PNG hint on JPEG data fails, and never forces the
        // data through the PNG decoder.
        if (hinted != Format::Unknown && hinted != format)
            return B_NO_TRANSLATOR;
    }

    // PNG output is made from bitmap streams only, so a PNG or JPEG source asked for PNG ends in
    // B_NO_TRANSLATOR.
    if (wantOutType == B_TRANSLATOR_BITMAP)
        status = toBitmapStream(format, data, destination);
    else if (format == Format::BitmapStream)
        status = toPng(data, destination);
    else
        return B_NO_TRANSLATOR;
    if (status != B_OK)
        return status;
    // Reached only on success; after an error the destination keeps any older content beyond what
    // was written.
    return cutAfterWritten(destination);
}

status_t BTranslatorRoster::Translate(BPositionIO* source, const translator_info* hint,
                                      BMessage* ioExtension, BPositionIO* destination,
                                      const std::string& wantMIME) {
    uint32 type;
    // The comparison ignores case, so "IMAGE/PNG" is accepted as well.
    if (strcasecmp(wantMIME.c_str(), "image/png") == 0)
        type = B_PNG_FORMAT;
    else if (strcasecmp(wantMIME.c_str(), "image/x-bitmap-stream") == 0)
        type = B_TRANSLATOR_BITMAP;
    else
        return B_NO_TRANSLATOR;
    return Translate(source, hint, ioExtension, destination, type);
}

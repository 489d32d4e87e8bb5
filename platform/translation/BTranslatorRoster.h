// The translators between image files and bitmap streams: PNG and JPEG files into 'bits',
// 'bits' into PNG, and 'bits' copied.
#pragma once

#include <string>

#include "BPositionIO.h"
#include "TranslationDefs.h"

class BMessage;

class BTranslatorRoster {
public:
    // The process's roster with the built-in translators; never NULL.
    static BTranslatorRoster* Default();

    // Translates source, from its position to its end, into destination at its position;
    // destination is then cut after what was written (so a file written over ends with the
    // new data). The source format is found from the data itself; a hint naming one of the
    // translators makes only that one try. wantOutType 0 means 'bits'. hintType, hintMIME
    // and ioExtension are accepted and not used.
    // B_BAD_VALUE for NULL streams, B_NO_TRANSLATOR when no translator reads the source or
    // writes wantOutType, B_ILLEGAL_DATA for damaged, truncated or too large images (more
    // than 16384 pixels a side or 64 Mi pixels), or a status of the streams.
    status_t Translate(BPositionIO* source, const translator_info* hint, BMessage* ioExtension,
                       BPositionIO* destination, uint32 wantOutType, uint32 hintType = 0,
                       const char* hintMIME = nullptr);
    // The output named by MIME type: "image/png", or "image/x-bitmap-stream" for 'bits';
    // B_NO_TRANSLATOR for any other.
    status_t Translate(BPositionIO* source, const translator_info* hint, BMessage* ioExtension,
                       BPositionIO* destination, const std::string& wantMIME);

private:
    BTranslatorRoster() = default;
};

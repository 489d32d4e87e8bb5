// Conversion between legacy text encodings and UTF-8, over iconv.
#pragma once

#include "SupportDefs.h"

enum {
    B_ISO1_CONVERSION,
    B_ISO2_CONVERSION,
    B_ISO3_CONVERSION,
    B_ISO4_CONVERSION,
    B_ISO5_CONVERSION,
    B_ISO6_CONVERSION,
    B_ISO7_CONVERSION,
    B_ISO8_CONVERSION,
    B_ISO9_CONVERSION,
    B_ISO10_CONVERSION,
    B_MAC_ROMAN_CONVERSION,
    B_SJIS_CONVERSION,
    B_EUC_CONVERSION,
    B_JIS_CONVERSION,
    B_MS_WINDOWS_CONVERSION,
    B_UNICODE_CONVERSION,
    B_KOI8R_CONVERSION,
    B_MS_WINDOWS_1251_CONVERSION,
    B_MS_DOS_866_CONVERSION,
    B_MS_DOS_CONVERSION,
    B_EUC_KR_CONVERSION,
    B_ISO13_CONVERSION,
    B_ISO14_CONVERSION,
    B_ISO15_CONVERSION,
    B_BIG5_CONVERSION,
    B_GBK_CONVERSION,
    B_UTF16_CONVERSION,
    B_MS_WINDOWS_1250_CONVERSION,
};

enum {
    B_SUBSTITUTE = 0x1A,
};

// Converts at most *sourceLength bytes of source into at most *destLength bytes of dest, as
// much as fits. On return *sourceLength holds the bytes consumed and *destLength the bytes
// written; B_ERROR for an unknown encoding, B_BAD_VALUE for a missing or negative argument. A
// character the target cannot hold, and an invalid sequence in the source, become substitute (in
// a 16-bit target one code unit of its value). A sequence cut short at the end of source is left
// unconsumed for the next call. Never writes past *destLength bytes.
//
// convert_to_utf8 reads a text in any number of calls, each continuing where the last stopped
// (the unconsumed bytes first), when *state is 0 at the start of the text and handed on from
// call to call: together the calls write exactly the bytes of one call over the whole text.
// state carries what the text has settled so far: the byte order of UTF-16 (a byte order mark
// counts only at the start of the text, big-endian without one; U+FEFF and U+FFFE further on
// are characters) and the shift state of ISO-2022-JP. With a NULL state every call starts a
// text. A state that no call in the same encoding leaves gives B_BAD_VALUE.
//
// convert_from_utf8 carries nothing: what each call writes ends in the initial shift state and
// stands alone, and state is set to 0 when not NULL. So a text written in pieces has the same
// characters as one call over it; only the shift sequences of ISO-2022-JP can differ. Writing
// UTF-16 gives big-endian without a byte order mark.
status_t convert_to_utf8(uint32 sourceEncoding, const char* source, int32* sourceLength, char* dest,
                         int32* destLength, int32* state, char substitute = B_SUBSTITUTE);
status_t convert_from_utf8(uint32 destEncoding, const char* source, int32* sourceLength, char* dest,
                           int32* destLength, int32* state, char substitute = B_SUBSTITUTE);

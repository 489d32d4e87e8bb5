// Faces through a private fontconfig configuration (never the user's fonts), FreeType glyphs,
// one advance table for measuring and drawing, and the fixed-metrics test faces.
#include "FontEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unordered_map>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include "Errors.h"

#ifndef KESSALY_FONTCONFIG_FILE
#define KESSALY_FONTCONFIG_FILE ""
#endif

namespace font_engine {

namespace {

// Codes of the system fonts; their faces are in Engine::roleTarget.
constexpr uint32 kPlainRole = 0;
constexpr uint32 kBoldRole = 1;
constexpr uint32 kFixedRole = 2;
constexpr uint32 kRoleCount = 3;
constexpr const char* kDejaVuFolder = "/usr/share/fonts/truetype/dejavu";
// Caches are dropped whole when they grow past these sizes; they refill from what is in use.
constexpr size_t kMaxCachedCodePoints = 65536;
constexpr size_t kMaxCachedRenderings = 4096;
constexpr size_t kMaxCachedRenderingBytes = 32 << 20;
constexpr double kCoordinateLimit = 1 << 28;
// Code points below this are ASCII; their glyphs sit in a table of their own.
constexpr uint32 kAsciiCount = 128;
// Drawn and measured for bytes that are not UTF-8.
constexpr uint32 kReplacementCharacter = 0xFFFD;
// FreeType's fixed-point units: 26.6 for sizes and offsets, 16.16 for matrices.
constexpr double kOne26Dot6 = 64;
constexpr double kOne16Dot16 = 65536;
// Sizes are in pixels: points at this resolution.
constexpr FT_UInt kResolution = 72;

// Angles are in degrees.
constexpr double kFullTurn = 360;
constexpr double kHalfTurn = 180;

double radians(double degrees) {
    return degrees * M_PI / kHalfTurn;
}

struct Glyph {
    FT_UInt index = 0;
    int32 advanceUnits = 0; // in font design units
};

struct RenderedGlyph {
    int32 left = 0; // of the bitmap, from the origin, in pixels to the right
    int32 top = 0;  // of the bitmap, from the origin, in pixels up
    int32 width = 0;
    int32 rows = 0;
    std::vector<uint8> coverage; // rows top-down, width bytes each
};

struct Face {
    std::string family;
    std::string style;
    std::string file; // empty for a test face or a system font that was not found
    int index = 0;

    // Test faces: the numbers hold at testSize and scale linearly.
    bool test = false;
    float testSize = 12;
    float testAscent = 0;
    float testDescent = 0;
    float testLeading = 0;
    float testDefaultWidth = 0;
    std::map<uint32, float> testWidths;

    FT_Face ft = nullptr;
    bool openFailed = false;
    Glyph ascii[kAsciiCount];
    bool asciiLoaded = false;
    std::unordered_map<uint32, Glyph> glyphs; // beyond ASCII
};

struct Engine {
    FT_Library library = nullptr;
    FcConfig* config = nullptr;
    std::vector<std::unique_ptr<Face>> faces; // codes kRoleCount + index
    uint32 roleTarget[kRoleCount] = {};       // face index behind each system font
    uint32 systemTarget[kRoleCount] = {};     // the DejaVu faces, to go back to
    std::unordered_map<uint64, RenderedGlyph> renderings;
    size_t renderingBytes = 0; // coverage held by renderings
};

// Constant-initialised, so usable from any static initialiser. Guards everything below, and
// every FreeType and fontconfig call (neither is safe to share between threads).
std::mutex engineMutex;
Engine* engine = nullptr;    // guarded by engineMutex; made at first use
bool engineShutDown = false; // guarded by engineMutex; after exit began nothing measures

// Frees FreeType and fontconfig at exit, so leak checkers see a clean end. Fonts used after
// this (by later static destructors) measure and draw nothing.
struct EngineShutdown {
    ~EngineShutdown() {
        std::lock_guard<std::mutex> lock(engineMutex);
        engineShutDown = true;
        if (engine == nullptr)
            return;
        for (auto& face : engine->faces)
            if (face->ft != nullptr)
                FT_Done_Face(face->ft);
        if (engine->library != nullptr)
            FT_Done_FreeType(engine->library);
        if (engine->config != nullptr)
            FcConfigDestroy(engine->config);
        delete engine;
        engine = nullptr;
        FcFini();
    }
} engineShutdown;

const char* configurationFile() {
    const char* file = std::getenv("KESSALY_FONTCONFIG_FILE");
    return file != nullptr && file[0] != '\0' ? file : KESSALY_FONTCONFIG_FILE;
}

// Adds the font files of folder in name order. Unlike FcConfigBuildFonts this neither reads
// nor writes font caches, which would need a writable cache folder and complain without one.
void addFontFiles(FcConfig* config, const char* folder) {
    DIR* directory = opendir(folder);
    if (directory == nullptr)
        return;
    std::vector<std::string> files;
    while (struct dirent* entry = readdir(directory)) {
        std::string path = std::string(folder) + "/" + entry->d_name;
        struct stat status;
        if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
            files.push_back(path);
    }
    closedir(directory);
    std::sort(files.begin(), files.end());
    for (const std::string& file : files)
        FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()));
}

FcConfig* makeConfiguration() {
    const char* file = configurationFile();
    FcConfig* config = FcConfigCreate();
    if (config == nullptr)
        return nullptr;
    if (file[0] != '\0' &&
        FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(file), FcTrue)) {
        if (FcStrList* folders = FcConfigGetFontDirs(config)) {
            while (FcChar8* folder = FcStrListNext(folders))
                addFontFiles(config, reinterpret_cast<const char*>(folder));
            FcStrListDone(folders);
        }
        return config;
    }
    FcConfigDestroy(config);
    // Without the project's file: the DejaVu folder alone, still nothing of the user's.
    std::fprintf(stderr, "fonts: cannot use the font configuration \"%s\"; reading %s\n", file,
                 kDejaVuFolder);
    config = FcConfigCreate();
    if (config != nullptr)
        addFontFiles(config, kDejaVuFolder);
    return config;
}

std::string patternString(FcPattern* pattern, const char* object) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || value == nullptr)
        return {};
    return reinterpret_cast<const char*>(value);
}

// The index of the face for file and index, registered when new.
uint32 registerFace(Engine& fonts, const std::string& file, int index, const std::string& family,
                    const std::string& style) {
    if (!file.empty()) {
        for (size_t i = 0; i < fonts.faces.size(); i++) {
            const Face& face = *fonts.faces[i];
            if (!face.test && face.file == file && face.index == index)
                return static_cast<uint32>(i);
        }
    }
    auto face = std::make_unique<Face>();
    face->family = family;
    face->style = style;
    face->file = file;
    face->index = index;
    fonts.faces.push_back(std::move(face));
    return static_cast<uint32>(fonts.faces.size() - 1);
}

// What fontconfig matches for the family and weight, as fc-match would; a face that measures
// nothing, under the expected names, when there is no match.
uint32 registerMatch(Engine& fonts, const char* generic, int weight, const char* family,
                     const char* style) {
    FcPattern* pattern = fonts.config != nullptr ? FcPatternCreate() : nullptr;
    if (pattern != nullptr) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
        FcPatternAddInteger(pattern, FC_WEIGHT, weight);
        FcConfigSubstitute(fonts.config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(fonts.config, pattern, &result);
        FcPatternDestroy(pattern);
        if (match != nullptr) {
            std::string file = patternString(match, FC_FILE);
            int index = 0;
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            uint32 face = registerFace(fonts, file, index, patternString(match, FC_FAMILY),
                                       patternString(match, FC_STYLE));
            FcPatternDestroy(match);
            if (!file.empty())
                return face;
        }
    }
    return registerFace(fonts, std::string(), 0, family, style);
}

// Called with engineMutex held; NULL once exit has begun.
Engine* ensureEngine() {
    if (engineShutDown)
        return nullptr;
    if (engine != nullptr)
        return engine;
    engine = new Engine;
    if (FT_Init_FreeType(&engine->library) != 0)
        engine->library = nullptr;
    engine->config = makeConfiguration();
    engine->systemTarget[kPlainRole] =
        registerMatch(*engine, "sans-serif", FC_WEIGHT_REGULAR, "DejaVu Sans", "Book");
    engine->systemTarget[kBoldRole] =
        registerMatch(*engine, "sans-serif", FC_WEIGHT_BOLD, "DejaVu Sans", "Bold");
    engine->systemTarget[kFixedRole] =
        registerMatch(*engine, "monospace", FC_WEIGHT_REGULAR, "DejaVu Sans Mono", "Book");
    for (uint32 role = 0; role < kRoleCount; role++)
        engine->roleTarget[role] = engine->systemTarget[role];
    return engine;
}

// The face behind a code, or NULL.
Face* faceFor(Engine& fonts, uint32 code) {
    uint32 index = code < kRoleCount ? fonts.roleTarget[code] : code - kRoleCount;
    return index < fonts.faces.size() ? fonts.faces[index].get() : nullptr;
}

uint32 codeFor(const Engine& fonts, uint32 index) {
    for (uint32 role = 0; role < kRoleCount; role++)
        if (fonts.roleTarget[role] == index)
            return role;
    return index + kRoleCount;
}

// A real face's FreeType face, opened at first use; NULL when it cannot be read.
FT_Face openFace(Engine& fonts, Face& face) {
    if (face.ft != nullptr || face.openFailed || face.test)
        return face.ft;
    if (fonts.library == nullptr || face.file.empty() ||
        FT_New_Face(fonts.library, face.file.c_str(), face.index, &face.ft) != 0) {
        face.ft = nullptr;
        face.openFailed = true;
        return nullptr;
    }
    if (!FT_IS_SCALABLE(face.ft) || face.ft->units_per_EM == 0 ||
        FT_Select_Charmap(face.ft, FT_ENCODING_UNICODE) != 0) {
        FT_Done_Face(face.ft);
        face.ft = nullptr;
        face.openFailed = true;
    }
    return face.ft;
}

Glyph loadGlyph(FT_Face ft, uint32 codePoint) {
    Glyph glyph;
    glyph.index = FT_Get_Char_Index(ft, codePoint);
    FT_Fixed advance = 0;
    if (FT_Get_Advance(ft, glyph.index, FT_LOAD_NO_SCALE, &advance) == 0)
        glyph.advanceUnits = static_cast<int32>(advance);
    return glyph;
}

// The glyph of a code point in an open real face.
Glyph glyphFor(Face& face, uint32 codePoint) {
    if (codePoint < kAsciiCount) {
        if (!face.asciiLoaded) {
            for (uint32 c = 0; c < kAsciiCount; c++)
                face.ascii[c] = loadGlyph(face.ft, c);
            face.asciiLoaded = true;
        }
        return face.ascii[codePoint];
    }
    auto found = face.glyphs.find(codePoint);
    if (found != face.glyphs.end())
        return found->second;
    if (face.glyphs.size() >= kMaxCachedCodePoints)
        face.glyphs.clear();
    Glyph glyph = loadGlyph(face.ft, codePoint);
    face.glyphs.emplace(codePoint, glyph);
    return glyph;
}

// The one advance rule, for measuring and drawing alike.
double advanceOf(Engine& fonts, Face& face, uint32 codePoint, float size, Glyph* glyph) {
    if (face.test) {
        auto found = face.testWidths.find(codePoint);
        float width = found != face.testWidths.end() ? found->second : face.testDefaultWidth;
        return static_cast<double>(width) * size / face.testSize;
    }
    FT_Face ft = openFace(fonts, face);
    if (ft == nullptr)
        return 0;
    *glyph = glyphFor(face, codePoint);
    return std::floor(static_cast<double>(glyph->advanceUnits) * size / ft->units_per_EM + 0.5);
}

// Calls each(codePoint) for the characters of text[0, length), stopping at a NUL.
template <typename Each>
void forEachCharacter(const char* text, size_t length, bool lengthLimits, Each each) {
    const unsigned char* at = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = at + length;
    while (at < end && *at != 0) {
        uint32 codePoint = 0;
        int taken = decodeCharacter(at, end, &codePoint);
        if (taken == 0) {
            if (lengthLimits)
                return;
            codePoint = kReplacementCharacter;
            taken = 1;
        }
        if (!each(codePoint))
            return;
        at += taken;
    }
}

bool equalNames(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// Index of an installed test face, or -1. A NULL style takes the family's first face.
int findTestFace(const Engine& fonts, const char* family, const char* style) {
    for (size_t i = 0; i < fonts.faces.size(); i++) {
        const Face& face = *fonts.faces[i];
        if (face.test && equalNames(face.family, family) &&
            (style == nullptr || equalNames(face.style, style)))
            return static_cast<int>(i);
    }
    return -1;
}

// 0 when the font's own style name is style, 1 when one of its other names is, else -1.
int styleMatch(FcPattern* font, const char* style) {
    FcChar8* value = nullptr;
    for (int n = 0; FcPatternGetString(font, FC_STYLE, n, &value) == FcResultMatch; n++)
        if (value != nullptr && strcasecmp(reinterpret_cast<const char*>(value), style) == 0)
            return n == 0 ? 0 : 1;
    return -1;
}

// Lower is closer to an upright face of normal weight and width.
int regularity(FcPattern* font) {
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, width = FC_WIDTH_NORMAL;
    FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(font, FC_SLANT, 0, &slant);
    FcPatternGetInteger(font, FC_WIDTH, 0, &width);
    return (slant == FC_SLANT_ROMAN ? 0 : 10000) + std::abs(weight - FC_WEIGHT_REGULAR) +
           std::abs(width - FC_WIDTH_NORMAL);
}

// Index of an installed face of the family and style (NULL: the regular one), or -1.
int findInstalledFace(Engine& fonts, const char* family, const char* style) {
    if (fonts.config == nullptr)
        return -1;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_INDEX, FC_WEIGHT,
                                            FC_SLANT, FC_WIDTH, static_cast<char*>(nullptr));
    int found = -1;
    if (pattern != nullptr && objects != nullptr &&
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family))) {
        FcFontSet* fontSet = FcFontList(fonts.config, pattern, objects);
        if (fontSet != nullptr) {
            FcPattern* best = nullptr;
            int bestScore = 0;
            for (int i = 0; i < fontSet->nfont; i++) {
                FcPattern* font = fontSet->fonts[i];
                if (patternString(font, FC_FILE).empty())
                    continue;
                int match = style != nullptr ? styleMatch(font, style) : 0;
                if (match < 0)
                    continue;
                // A face's own style name beats its other names: "Condensed Bold" is also
                // called "Bold".
                int score = match * 100000 + regularity(font);
                if (best == nullptr || score < bestScore) {
                    best = font;
                    bestScore = score;
                }
            }
            if (best != nullptr) {
                int index = 0;
                FcPatternGetInteger(best, FC_INDEX, 0, &index);
                found = static_cast<int>(registerFace(fonts, patternString(best, FC_FILE), index,
                                                      patternString(best, FC_FAMILY),
                                                      patternString(best, FC_STYLE)));
            }
            FcFontSetDestroy(fontSet);
        }
    }
    if (objects != nullptr)
        FcObjectSetDestroy(objects);
    if (pattern != nullptr)
        FcPatternDestroy(pattern);
    return found;
}

int32 snapCoordinate(float value) {
    double rounded = std::floor(static_cast<double>(value) + 0.5);
    if (rounded < -kCoordinateLimit)
        return static_cast<int32>(-kCoordinateLimit);
    if (rounded > kCoordinateLimit)
        return static_cast<int32>(kCoordinateLimit);
    return static_cast<int32>(rounded);
}

uint64 renderingKey(uint32 faceIndex, FT_F26Dot6 size, FT_UInt glyph) {
    return (static_cast<uint64>(faceIndex) << 32) ^ (static_cast<uint64>(size & 0xffff) << 16) ^
           (glyph & 0xffff) ^ (static_cast<uint64>(glyph >> 16) << 48);
}

// Copies FreeType's bitmap of the loaded glyph, top row first.
void takeBitmap(FT_GlyphSlot slot, RenderedGlyph* rendered) {
    const FT_Bitmap& bitmap = slot->bitmap;
    rendered->left = slot->bitmap_left;
    rendered->top = slot->bitmap_top;
    rendered->width = static_cast<int32>(bitmap.width);
    rendered->rows = static_cast<int32>(bitmap.rows);
    rendered->coverage.assign(static_cast<size_t>(rendered->width) * rendered->rows, 0);
    int pitch = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
    for (int32 row = 0; row < rendered->rows; row++) {
        const unsigned char* source =
            bitmap.buffer +
            static_cast<ptrdiff_t>(bitmap.pitch < 0 ? rendered->rows - 1 - row : row) * pitch;
        uint8* target = rendered->coverage.data() + static_cast<size_t>(row) * rendered->width;
        for (int32 column = 0; column < rendered->width; column++) {
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                target[column] = (source[column >> 3] & (0x80 >> (column & 7))) ? 255 : 0;
            else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
                target[column] = source[column];
        }
    }
}

void appendBitmap(const RenderedGlyph& rendered, int32 originX, int32 originY,
                  std::vector<Coverage>* pixels) {
    for (int32 row = 0; row < rendered.rows; row++) {
        const uint8* coverage =
            rendered.coverage.data() + static_cast<size_t>(row) * rendered.width;
        for (int32 column = 0; column < rendered.width; column++)
            if (coverage[column] != 0)
                pixels->push_back({originX + rendered.left + column, originY - rendered.top + row,
                                   coverage[column]});
    }
}

// The glyph-space (y up) transform of rotation and shear.
struct Transform {
    double xx = 1, xy = 0, yx = 0, yy = 1;
    bool identity = true;
};

Transform transformFor(float rotation, float shear) {
    double turn = std::fmod(static_cast<double>(rotation), kFullTurn);
    if (turn < 0)
        turn += kFullTurn;
    Transform transform;
    if (turn == 0 && shear == 90)
        return transform;
    double r = radians(turn);
    // Shear moves a point at height v by −v·cos(shear): tops lean left below 90 degrees.
    double slant = -std::cos(radians(shear));
    double c = std::cos(r), s = std::sin(r);
    transform.xx = c;
    transform.xy = c * slant - s;
    transform.yx = s;
    transform.yy = s * slant + c;
    transform.identity = false;
    return transform;
}

// A test face's solid box, u in [0, width − 1) and v in [0, ascent) of glyph space, sampled at
// pixel centres. origin is in continuous screen coordinates.
void appendTestBox(const Transform& transform, double originX, double originY, double width,
                   double ascent, std::vector<Coverage>* pixels) {
    double boxWidth = width - 1;
    if (boxWidth <= 0 || ascent <= 0)
        return;
    double cornersU[4] = {0, boxWidth, 0, boxWidth};
    double cornersV[4] = {0, 0, ascent, ascent};
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int i = 0; i < 4; i++) {
        double x = originX + transform.xx * cornersU[i] + transform.xy * cornersV[i];
        double y = originY - (transform.yx * cornersU[i] + transform.yy * cornersV[i]);
        minX = i == 0 ? x : std::min(minX, x);
        maxX = i == 0 ? x : std::max(maxX, x);
        minY = i == 0 ? y : std::min(minY, y);
        maxY = i == 0 ? y : std::max(maxY, y);
    }
    double determinant = transform.xx * transform.yy - transform.xy * transform.yx;
    if (determinant == 0 || maxX - minX > 1e6 || maxY - minY > 1e6)
        return;
    for (double py = std::floor(minY); py <= maxY; py++) {
        for (double px = std::floor(minX); px <= maxX; px++) {
            double dx = px + 0.5 - originX;
            double dy = originY - (py + 0.5);
            double u = (transform.yy * dx - transform.xy * dy) / determinant;
            double v = (-transform.yx * dx + transform.xx * dy) / determinant;
            if (u >= 0 && u < boxWidth && v >= 0 && v < ascent)
                pixels->push_back({static_cast<int32>(px), static_cast<int32>(py), 255});
        }
    }
}

// An upright glyph at a whole pixel, from the rendering cache (filled on a miss).
void appendUpright(Engine& fonts, FT_Face ft, uint64 key, const Glyph& glyph, int32 x, int32 y,
                   std::vector<Coverage>* pixels) {
    auto found = fonts.renderings.find(key);
    if (found == fonts.renderings.end()) {
        FT_Set_Transform(ft, nullptr, nullptr);
        if (FT_Load_Glyph(ft, glyph.index,
                          FT_LOAD_TARGET_LIGHT | FT_LOAD_RENDER | FT_LOAD_NO_BITMAP) != 0)
            return;
        if (fonts.renderings.size() >= kMaxCachedRenderings ||
            fonts.renderingBytes >= kMaxCachedRenderingBytes) {
            fonts.renderings.clear();
            fonts.renderingBytes = 0;
        }
        found = fonts.renderings.emplace(key, RenderedGlyph()).first;
        takeBitmap(ft->glyph, &found->second);
        fonts.renderingBytes += found->second.coverage.size();
    }
    appendBitmap(found->second, x, y, pixels);
}

// A rotated or sheared glyph, rendered at its exact sub-pixel place (never cached).
void appendTransformed(FT_Face ft, FT_Matrix& matrix, const Glyph& glyph, double penX, double penY,
                       std::vector<Coverage>* pixels) {
    double wholeX = std::floor(penX), wholeY = std::floor(penY);
    FT_Vector delta = {static_cast<FT_Pos>(std::lround((penX - wholeX) * kOne26Dot6)),
                       static_cast<FT_Pos>(std::lround(-(penY - wholeY) * kOne26Dot6))};
    FT_Set_Transform(ft, &matrix, &delta);
    if (FT_Load_Glyph(ft, glyph.index, FT_LOAD_NO_HINTING | FT_LOAD_RENDER | FT_LOAD_NO_BITMAP) ==
        0) {
        RenderedGlyph rendered;
        takeBitmap(ft->glyph, &rendered);
        appendBitmap(rendered, static_cast<int32>(wholeX), static_cast<int32>(wholeY), pixels);
    }
}

FT_Fixed toFixed16Dot16(double value) {
    return static_cast<FT_Fixed>(std::lround(value * kOne16Dot16));
}

} // namespace

int decodeCharacter(const unsigned char* text, const unsigned char* end, uint32* codePoint) {
    unsigned char first = text[0];
    if (first < 0x80) {
        *codePoint = first;
        return 1;
    }
    int count;
    uint32 value;
    unsigned char low = 0x80, high = 0xBF; // the allowed range of the second byte
    if (first >= 0xC2 && first <= 0xDF) {
        count = 2;
        value = first & 0x1F;
    } else if (first >= 0xE0 && first <= 0xEF) {
        count = 3;
        value = first & 0x0F;
        if (first == 0xE0)
            low = 0xA0; // no overlong forms
        else if (first == 0xED)
            high = 0x9F; // no surrogates
    } else if (first >= 0xF0 && first <= 0xF4) {
        count = 4;
        value = first & 0x07;
        if (first == 0xF0)
            low = 0x90;
        else if (first == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        *codePoint = kReplacementCharacter;
        return 1;
    }
    for (int i = 1; i < count; i++) {
        if (text + i >= end)
            return 0;
        unsigned char next = text[i];
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
            *codePoint = kReplacementCharacter;
            return 1;
        }
        value = (value << 6) | (next & 0x3F);
    }
    *codePoint = value;
    return count;
}

status_t findFace(uint32 current, const char* family, const char* style, uint32* face) {
    std::lock_guard<std::mutex> lock(engineMutex);
    Engine* fonts = ensureEngine();
    if (fonts == nullptr)
        return B_NAME_NOT_FOUND;
    std::string familyName;
    if (family == nullptr) {
        const Face* currentFace = faceFor(*fonts, current);
        if (currentFace == nullptr)
            return B_NAME_NOT_FOUND;
        familyName = currentFace->family;
    } else {
        familyName = family;
    }
    int found = findTestFace(*fonts, familyName.c_str(), style);
    if (found < 0)
        found = findInstalledFace(*fonts, familyName.c_str(), style);
    if (found < 0)
        return B_NAME_NOT_FOUND;
    *face = codeFor(*fonts, static_cast<uint32>(found));
    return B_OK;
}

void faceNames(uint32 face, std::string* family, std::string* style) {
    std::lock_guard<std::mutex> lock(engineMutex);
    Engine* fonts = ensureEngine();
    const Face* found = fonts != nullptr ? faceFor(*fonts, face) : nullptr;
    *family = found != nullptr ? found->family : std::string();
    *style = found != nullptr ? found->style : std::string();
}

bool isKnownFace(uint32 face) {
    std::lock_guard<std::mutex> lock(engineMutex);
    Engine* fonts = ensureEngine();
    return fonts != nullptr && faceFor(*fonts, face) != nullptr;
}

font_height height(uint32 code, float size) {
    font_height result = {0, 0, 0};
    std::lock_guard<std::mutex> lock(engineMutex);
    Engine* fonts = ensureEngine();
    Face* face = fonts != nullptr ? faceFor(*fonts, code) : nullptr;
    if (face == nullptr)
        return result;
    if (face->test) {
        float scale = size / face->testSize;
        result.ascent = face->testAscent * scale;
        result.descent = face->testDescent * scale;
        result.leading = face->testLeading * scale;
        return result;
    }
    FT_Face ft = openFace(*fonts, *face);
    if (ft == nullptr)
        return result;
    double scale = static_cast<double>(size) / ft->units_per_EM;
    double ascent = ft->ascender * scale;
    double descent = -ft->descender * scale;
    double lineHeight = ft->height * scale;
    result.ascent = static_cast<float>(ascent);
    result.descent = static_cast<float>(descent);
    result.leading = static_cast<float>(std::max(0.0, lineHeight - ascent - descent));
    return result;
}

float width(uint32 code, float size, const char* text, size_t length, bool lengthLimits) {
    std::lock_guard<std::mutex> lock(engineMutex);
    Engine* fonts = ensureEngine();
    Face* face = fonts != nullptr ? faceFor(*fonts, code) : nullptr;
    if (face == nullptr)
        return 0;
    double total = 0;
    forEachCharacter(text, length, lengthLimits, [&](uint32 codePoint) {
        Glyph glyph;
        total += advanceOf(*fonts, *face, codePoint, size, &glyph);
        return true;
    });
    return static_cast<float>(total);
}

int32 escapements(uint32 code, float size, const char* text, int32 count, float* escapements) {
    std::lock_guard<std::mutex> lock(engineMutex);
    Engine* fonts = ensureEngine();
    Face* face = fonts != nullptr ? faceFor(*fonts, code) : nullptr;
    int32 filled = 0;
    if (face == nullptr || count <= 0)
        return 0;
    forEachCharacter(text, strlen(text), false, [&](uint32 codePoint) {
        Glyph glyph;
        escapements[filled++] =
            static_cast<float>(advanceOf(*fonts, *face, codePoint, size, &glyph) / size);
        return filled < count;
    });
    return filled;
}

void render(uint32 code, float size, float rotation, float shear, const char* text, size_t length,
            bool lengthLimits, float x, float y, std::vector<Coverage>* pixels) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(rotation))
        return;
    std::lock_guard<std::mutex> lock(engineMutex);
    Engine* fonts = ensureEngine();
    Face* face = fonts != nullptr ? faceFor(*fonts, code) : nullptr;
    if (face == nullptr)
        return;
    uint32 faceIndex = code < kRoleCount ? fonts->roleTarget[code] : code - kRoleCount;
    Transform transform = transformFor(rotation, shear);
    // The drawing point names a pixel; the baseline runs along that pixel's bottom edge.
    int32 originX = snapCoordinate(x);
    int32 originY = snapCoordinate(y) + 1;
    double turn = radians(rotation);
    double directionX = transform.identity ? 1 : std::cos(turn);
    double directionY = transform.identity ? 0 : -std::sin(turn);

    // A real face is set to the size and transform; a test face draws boxes.
    FT_Face ft = face->test ? nullptr : openFace(*fonts, *face);
    if (!face->test && ft == nullptr)
        return;
    FT_F26Dot6 size26 =
        static_cast<FT_F26Dot6>(std::lround(static_cast<double>(size) * kOne26Dot6));
    if (ft != nullptr && FT_Set_Char_Size(ft, 0, size26, kResolution, kResolution) != 0)
        return;
    FT_Matrix matrix = {toFixed16Dot16(transform.xx), toFixed16Dot16(transform.xy),
                        toFixed16Dot16(transform.yx), toFixed16Dot16(transform.yy)};
    float ascent = face->test ? face->testAscent * size / face->testSize : 0;

    // Each character at the pen, which moves along the direction by the advance.
    double pen = 0;
    forEachCharacter(text, length, lengthLimits, [&](uint32 codePoint) {
        Glyph glyph;
        double advance = advanceOf(*fonts, *face, codePoint, size, &glyph);
        double penX = originX + pen * directionX;
        double penY = originY + pen * directionY;
        pen += advance;
        if (face->test) {
            if (codePoint != ' ')
                appendTestBox(transform, penX, penY, advance, ascent, pixels);
        } else if (transform.identity) {
            // Upright glyphs sit on whole pixels, so their bitmaps are cached.
            appendUpright(*fonts, ft, renderingKey(faceIndex, size26, glyph.index), glyph,
                          static_cast<int32>(std::floor(penX + 0.5)), static_cast<int32>(penY),
                          pixels);
        } else {
            appendTransformed(ft, matrix, glyph, penX, penY, pixels);
        }
        return true;
    });
    if (ft != nullptr)
        FT_Set_Transform(ft, nullptr, nullptr);
}

status_t installTestFace(const font_testing::TestFace& testFace) {
    if (testFace.family == nullptr || testFace.family[0] == '\0' || testFace.style == nullptr ||
        testFace.style[0] == '\0' || !(testFace.size > 0) || !std::isfinite(testFace.size))
        return B_BAD_VALUE;
    std::lock_guard<std::mutex> lock(engineMutex);
    Engine* fonts = ensureEngine();
    if (fonts == nullptr)
        return B_NO_INIT;
    int index = findTestFace(*fonts, testFace.family, testFace.style);
    Face* face;
    if (index >= 0) {
        face = fonts->faces[index].get();
    } else {
        fonts->faces.push_back(std::make_unique<Face>());
        face = fonts->faces.back().get();
        face->test = true;
        face->family = testFace.family;
        face->style = testFace.style;
    }
    face->testSize = testFace.size;
    face->testAscent = testFace.ascent;
    face->testDescent = testFace.descent;
    face->testLeading = testFace.leading;
    face->testDefaultWidth = testFace.defaultWidth;
    face->testWidths = testFace.widths;
    return B_OK;
}

status_t useTestFaceForSystemFonts(const char* family, const char* style) {
    std::lock_guard<std::mutex> lock(engineMutex);
    Engine* fonts = ensureEngine();
    if (fonts == nullptr)
        return B_NO_INIT;
    if (family == nullptr) {
        for (uint32 role = 0; role < kRoleCount; role++)
            fonts->roleTarget[role] = fonts->systemTarget[role];
        return B_OK;
    }
    int index = findTestFace(*fonts, family, style);
    if (index < 0)
        return B_NAME_NOT_FOUND;
    for (uint32 role = 0; role < kRoleCount; role++)
        fonts->roleTarget[role] = static_cast<uint32>(index);
    return B_OK;
}

} // namespace font_engine

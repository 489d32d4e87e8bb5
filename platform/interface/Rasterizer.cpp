// The rasteriser: shapes become row spans, spans are cut by the clip, and every pixel is
// combined with the surface by the drawing mode.
#include "Rasterizer.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "PixelGrid.h"

namespace {

// The pixel helpers below index bytes 0 to 3 as blue, green, red and alpha, and pointers advance
// by this amount, so a different surface layout would mean changing all of them together.
constexpr int32 kPixelBytes = DrawingSurface::kBytesPerPixel;
// Slack in degrees for withinArc, so that rounding in atan2 does not drop a pixel lying exactly on
// either end of an arc.
constexpr double kAngleTolerance = 1e-9;
// In the modes without a mix, glyph pixels of this coverage or more are pattern pixels.
constexpr uint32 kPatternCoverage = 128;
constexpr double kPi = 3.14159265358979323846;
// Angles are in degrees.
constexpr double kFullTurn = 360;
constexpr double kHalfTurn = 180;

inline void writeOpaque(uint8* pixel, rgb_color color) {
    pixel[0] = color.blue;
    pixel[1] = color.green;
    pixel[2] = color.red;
    pixel[3] = 255;
}

// Adding 127 before the division rounds to nearest instead of down. Alpha 255 gives exactly the
// source and alpha 0 exactly the destination; source 255 over 0 at alpha 128 gives (32640 + 127) /
// 255 = 128.
inline uint8 mixChannel(uint32 destination, uint32 source, uint32 alpha) {
    return static_cast<uint8>((source * alpha + destination * (255 - alpha) + 127) / 255);
}

// The weights add up to 1000 and the sum is not divided back, so results run from 0 to 255000 and
// are only good for comparing with each other, as the min and max modes do.
inline int32 luminance(uint32 red, uint32 green, uint32 blue) {
    return static_cast<int32>(299 * red + 587 * green + 114 * blue);
}

// source · a + destination · (1 − a); the destination keeps its alpha.
inline void overlay(uint8* pixel, rgb_color source, uint32 alpha) {
    pixel[0] = mixChannel(pixel[0], source.blue, alpha);
    pixel[1] = mixChannel(pixel[1], source.green, alpha);
    pixel[2] = mixChannel(pixel[2], source.red, alpha);
}

// Porter-Duff "over" on non-premultiplied pixels: the alpha becomes a + d(1 − a) and the
// colours are weighted by their share of it. Over an opaque pixel this equals overlay.
inline void composite(uint8* pixel, rgb_color source, uint32 alpha, bool opaqueSurface) {
    // On an opaque surface the stored alpha byte is not consulted: the pixel counts as fully
    // covered whatever the byte holds.
    uint32 destinationAlpha = opaqueSurface ? 255 : pixel[3];
    uint32 outScaled = alpha * 255 + destinationAlpha * (255 - alpha); // 255 × out alpha
    // Both alphas are zero, so there is no colour to compute, and outScaled is the divisor below.
    // The pixel keeps its bytes.
    if (outScaled == 0)
        return;
    uint32 sourceWeight = alpha * 255;
    uint32 destinationWeight = destinationAlpha * (255 - alpha);
    // The two weights add up to outScaled, so each channel is a weighted mean, and half makes it
    // round to nearest. With alpha 128 over a fully transparent pixel the destination weight is 0:
    // the colour becomes exactly the source and the alpha (32640 + 127) / 255 = 128.
    uint32 half = outScaled / 2;
    pixel[0] = static_cast<uint8>(
        (source.blue * sourceWeight + pixel[0] * destinationWeight + half) / outScaled);
    pixel[1] = static_cast<uint8>(
        (source.green * sourceWeight + pixel[1] * destinationWeight + half) / outScaled);
    pixel[2] = static_cast<uint8>(
        (source.red * sourceWeight + pixel[2] * destinationWeight + half) / outScaled);
    pixel[3] = opaqueSurface ? 255 : static_cast<uint8>((outScaled + 127) / 255);
}

// Combines each colour channel with the source's by combine; the pixel becomes opaque.
template <typename Combine>
inline void combineChannels(uint8* pixel, rgb_color source, Combine combine) {
    pixel[0] = static_cast<uint8>(combine(pixel[0], source.blue));
    pixel[1] = static_cast<uint8>(combine(pixel[1], source.green));
    pixel[2] = static_cast<uint8>(combine(pixel[2], source.red));
    pixel[3] = 255;
}

// Alpha is left out of the comparison, so the select mode matches a surface pixel by its colour
// alone.
inline bool sameColor(const uint8* pixel, rgb_color color) {
    return pixel[0] == color.blue && pixel[1] == color.green && pixel[2] == color.red;
}

// One pixel of a shape: source is the high or low colour chosen by the pattern (or a bitmap
// pixel), high tells whether the pattern bit was set (always true for bitmaps).
inline void applyPixel(uint8* pixel, rgb_color source, bool high, const PaintSettings& settings,
                       bool opaqueSurface) {
    // Over, erase, invert and select leave a pixel alone where the pattern bit is clear. The other
    // modes also act there, with the low colour as source. paintRun has shortcuts for solid rows
    // that repeat these rules, so a change to a mode here has to be made there too.
    switch (settings.mode) {
    case B_OP_OVER:
        if (high)
            writeOpaque(pixel, source);
        break;
    case B_OP_ERASE:
        if (high)
            writeOpaque(pixel, settings.low);
        break;
    case B_OP_INVERT:
        if (high) {
            // Only the colours are inverted and alpha stays, so inverting a pixel twice restores
            // it: 255 − (255 − v) = v.
            pixel[0] = 255 - pixel[0];
            pixel[1] = 255 - pixel[1];
            pixel[2] = 255 - pixel[2];
        }
        break;
    case B_OP_ADD:
        combineChannels(pixel, source,
                        [](int32 under, int32 over) { return std::min(255, under + over); });
        break;
    case B_OP_SUBTRACT:
        combineChannels(pixel, source,
                        [](int32 under, int32 over) { return std::max(0, under - over); });
        break;
    case B_OP_BLEND:
        combineChannels(pixel, source, [](int32 under, int32 over) { return (under + over) / 2; });
        break;
    case B_OP_MIN:
        // The whole pixel is taken or left by brightness, not channel by channel, so the result is
        // one of the two colours and never a mixture. On equal luminance the surface pixel stays.
        if (luminance(source.red, source.green, source.blue) <
            luminance(pixel[2], pixel[1], pixel[0]))
            writeOpaque(pixel, source);
        break;
    case B_OP_MAX:
        if (luminance(source.red, source.green, source.blue) >
            luminance(pixel[2], pixel[1], pixel[0]))
            writeOpaque(pixel, source);
        break;
    case B_OP_SELECT:
        if (high) {
            // The else matters: with two independent tests a pixel just changed from high to low
            // would match the second one and be changed back.
            if (sameColor(pixel, settings.high))
                writeOpaque(pixel, settings.low);
            else if (sameColor(pixel, settings.low))
                writeOpaque(pixel, settings.high);
        }
        break;
    case B_OP_ALPHA: {
        // With constant alpha the high colour's alpha also governs low pattern pixels and bitmap
        // pixels; otherwise each source colour brings its own.
        uint32 alpha =
            settings.sourceAlpha == B_CONSTANT_ALPHA ? settings.high.alpha : source.alpha;
        if (settings.alphaFunction == B_ALPHA_COMPOSITE)
            composite(pixel, source, alpha, opaqueSurface);
        else
            overlay(pixel, source, alpha);
        break;
    }
    case B_OP_COPY:
    default:
        writeOpaque(pixel, source);
        break;
    }
}

// C++ division truncates towards zero, which would round line positions differently on either side
// of zero. The correction applies only when there is a remainder and the signs differ: −1 / 4
// truncates to 0 and becomes −1, while −4 / 4 stays −1.
inline int64 floorDivide(int64 numerator, int64 denominator) {
    int64 quotient = numerator / denominator;
    if ((numerator % denominator != 0) && ((numerator < 0) != (denominator < 0)))
        quotient--;
    return quotient;
}

// Callers add pen offsets in int64 and narrow here, so a sum beyond the int32 range is limited
// before it is stored instead of overflowing.
inline int32 clamped(int64 value) {
    return pixel_grid::clampCoordinate(value);
}

// The ellipse inscribed in an inclusive pixel box. In doubled coordinates relative to its
// centre a pixel lies at (X, Y) = (2(x − l) + 1 − W, 2(y − t) + 1 − H) and is inside when
// X²H² + Y²W² ≤ W²H².
class EllipseRows {
public:
    // The box must be valid, with right >= left and bottom >= top: height is a divisor in span,
    // and both sizes are taken to be at least 1. The sizes are widened before subtracting.
    explicit EllipseRows(clipping_rect box)
        : box(box), width(static_cast<int64>(box.right) - box.left + 1),
          height(static_cast<int64>(box.bottom) - box.top + 1) {}

    // Finds the pixels of row y inside the ellipse, as inclusive ends. It returns false, with left
    // and right unset, for a row outside the box or one that holds no pixel centre of the ellipse.
    bool span(int32 y, int32* left, int32* right) const {
        if (y < box.top || y > box.bottom)
            return false;
        int64 rowOffset = 2 * (static_cast<int64>(y) - box.top) + 1 - height;
        // The inside test multiplies four side lengths together, which passes the int64 range for
        // boxes of about 55,000 pixels a side, hence the 128-bit integers.
        __int128 heightSquared = static_cast<__int128>(height) * height;
        __int128 limit = static_cast<__int128>(width) * width *
                         (heightSquared - static_cast<__int128>(rowOffset) * rowOffset);
        if (limit < 0)
            return false;
        // The square root only supplies a first guess for the largest |X| in the row. The two
        // loops after it settle the value in exact integer arithmetic, so floating-point error
        // cannot shift the edge by a pixel.
        double ratio = static_cast<double>(rowOffset) / static_cast<double>(height);
        int64 half = static_cast<int64>(
            std::floor(static_cast<double>(width) * std::sqrt(std::max(0.0, 1 - ratio * ratio))));
        while (static_cast<__int128>(half + 1) * (half + 1) * heightSquared <= limit)
            half++;
        while (half >= 0 && static_cast<__int128>(half) * half * heightSquared > limit)
            half--;
        // X has the parity of W + 1.
        if ((half & 1) != ((width + 1) & 1))
            half--;
        // In a 4 by 4 box the top row has Y = −3 and limit 16 · (16 − 9) = 112, so half is 2,
        // which parity lowers to 1: columns 1 to 2 are inside. The next row has Y = −1 and half 3:
        // columns 0 to 3. An even width with half 0 ends at −1, an empty row.
        if (half < 0)
            return false;
        *left = static_cast<int32>(box.left + (width - 1 - half) / 2);
        *right = static_cast<int32>(box.left + (width - 1 + half) / 2);
        return true;
    }

    // Degrees in [0, 360), counter-clockwise on screen, on the ellipse scaled to a circle.
    double angle(int32 x, int32 y, bool* isCentre) const {
        // Multiplying each offset by the other side's length stretches the ellipse to a circle, so
        // equal arcs are measured on that circle and not on the screen. The row is negated because
        // y grows downwards. In a box 4 wide and 2 high the top right pixel has X = 3, Y = −1 and
        // gives atan2(4, 6), about 33.7 degrees. At the exact centre the angle means nothing,
        // which is what isCentre reports.
        int64 columnOffset = 2 * (static_cast<int64>(x) - box.left) + 1 - width;
        int64 rowOffset = 2 * (static_cast<int64>(y) - box.top) + 1 - height;
        *isCentre = columnOffset == 0 && rowOffset == 0;
        double degrees =
            std::atan2(-static_cast<double>(rowOffset) * static_cast<double>(width),
                       static_cast<double>(columnOffset) * static_cast<double>(height)) *
            kHalfTurn / kPi;
        // atan2 answers in −180 to 180. On the centre row, left of the centre, the negated zero
        // yields −180, which becomes 180 here.
        if (degrees < 0)
            degrees += kFullTurn;
        return degrees;
    }

private:
    clipping_rect box;
    int64 width;
    int64 height;
};

// Expects angle and start in one turn from 0, so a single correction brings the offset into range.
// With start 350 and arc 20, angle 5 gives −345, then 15, and is inside; angle 15 gives 25 and is
// outside. The last test accepts an angle that rounding put just before the start.
bool withinArc(double angle, double start, double arc) {
    double offset = angle - start;
    if (offset < 0)
        offset += kFullTurn;
    if (offset >= kFullTurn)
        offset -= kFullTurn;
    return offset <= arc + kAngleTolerance || offset >= kFullTurn - kAngleTolerance;
}

// Turns (start, arc) into a start in [0, 360) and a positive arc below 360. False when
// nothing is to be drawn; *whole when the whole ellipse is.
bool normalizeArc(float startAngle, float arcAngle, double* start, double* arc, bool* whole) {
    // A value that differs from itself is NaN. The outputs are not set on this path, so callers
    // must check the result before using them.
    if (startAngle != startAngle || arcAngle != arcAngle || arcAngle == 0)
        return false;
    *whole = std::fabs(arcAngle) >= kFullTurn;
    double from = startAngle;
    double length = arcAngle;
    // A clockwise arc is turned into the counter-clockwise one over the same stretch: start 30
    // with arc −90 becomes start −60 with length 90, and the wrap below makes the start 300.
    if (length < 0) {
        from += length;
        length = -length;
    }
    from = std::fmod(from, kFullTurn);
    if (from < 0)
        from += kFullTurn;
    *start = from;
    *arc = length;
    // An infinite start angle turns into NaN in fmod, and is refused here.
    return std::isfinite(from);
}

// The pen square around a pixel: offsets −floor(n/2) .. ceil(n/2) − 1.
inline void addStamped(SpanList& spans, int32 y, int32 left, int32 right, int32 penWidth) {
    // For pens wider than one pixel, neighbouring rows stamp over each other, so the list then
    // needs normalize before it is painted.
    if (penWidth <= 1) {
        spans.add(y, left, right);
        return;
    }
    int32 before = penWidth / 2;
    int32 after = (penWidth + 1) / 2 - 1;
    for (int32 dy = -before; dy <= after; dy++)
        spans.add(clamped(static_cast<int64>(y) + dy), clamped(static_cast<int64>(left) - before),
                  clamped(static_cast<int64>(right) + after));
}

} // namespace

// Empty runs are dropped, so callers need not check for them and normalize can rely on left <=
// right.
void SpanList::add(int32 y, int32 left, int32 right) {
    if (left <= right)
        list.push_back(Span{y, left, right});
}

// Leaves the spans sorted by row and column with no pixel listed twice. This matters for modes
// that depend on what is already on the surface: an overlap would be inverted back or blended
// twice.
void SpanList::normalize() {
    std::sort(list.begin(), list.end(), [](const Span& a, const Span& b) {
        return a.y != b.y ? a.y < b.y : a.left < b.left;
    });
    size_t out = 0;
    for (size_t i = 0; i < list.size(); i++) {
        // Spans that touch are merged as well as those that overlap: 2..5 and 6..9 become 2..9.
        // The addition is done in int64 because right may be the largest int32.
        if (out > 0 && list[out - 1].y == list[i].y &&
            static_cast<int64>(list[out - 1].right) + 1 >= list[i].left) {
            // The maximum is needed for a span inside the previous one: 0..10 followed by 2..3
            // must still end at 10.
            list[out - 1].right = std::max(list[out - 1].right, list[i].right);
            continue;
        }
        // Compaction happens in place. out never passes i, so no span is overwritten before it has
        // been read.
        list[out++] = list[i];
    }
    list.resize(out);
}

// limit is the overlap of the clip's frame and the surface. Drawing methods cut to it first, which
// bounds their loops for huge shapes and keeps pixel addresses inside the surface. It is computed
// once here, so the clip and the surface size must not change while the object is in use.
Rasterizer::Rasterizer(DrawingSurface& surface, const BRegion& clip, const PaintSettings& settings)
    : surface(surface), clip(clip), settings(settings),
      limit(pixel_grid::intersection(clip.FrameInt(), surface.bounds())) {}

// Written as a negation so that NaN, like zero and negative sizes, gives a one-pixel pen. Other
// sizes round to nearest, 1.5 to 2 and 2.4 to 2, up to a ceiling of 65536.
int32 Rasterizer::penWidth(float penSize) {
    if (!(penSize >= 1.5f))
        return 1;
    if (penSize > 65536.0f)
        return 65536;
    return static_cast<int32>(std::floor(penSize + 0.5f));
}

// Binary search for the first clip rectangle whose bottom is at or below row y, or the rectangle
// count if there is none. The one found may start below y, when y falls between two bands, so
// callers still have to check its top.
int32 Rasterizer::firstClipRectAt(int32 y) const {
    // Bands are sorted and disjoint, so bottoms never decrease.
    int32 low = 0, high = clip.CountRects();
    while (low < high) {
        int32 middle = low + (high - low) / 2;
        if (clip.RectAtInt(middle).bottom < y)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void Rasterizer::paintRun(int32 y, int32 left, int32 right) {
    // paintSpan cut the run to the clip, which lies within the surface.
    assert(left <= right && right < surface.width());
    uint8* pixel = surface.pixelAddress(left, y);
    // Masking with 7 repeats the 8-row pattern in both directions from its origin: a row just
    // above the origin gives −1 & 7 = 7, the last pattern row, where the % operator would give a
    // negative index.
    uint8 rowBits = settings.stipple.data[(y - settings.patternY) & 7];
    bool opaqueSurface = surface.isOpaque();
    bool solid = rowBits == 0xff || rowBits == 0;
    if (solid) {
        bool high = rowBits == 0xff;
        rgb_color source = high ? settings.high : settings.low;
        // These cases ignore what is on the surface, so the row can be filled with one fixed
        // value. Copy qualifies even with all bits clear, since it writes the low colour; over and
        // erase need set bits.
        bool plainWrite = settings.mode == B_OP_COPY ||
                          (high && (settings.mode == B_OP_OVER || settings.mode == B_OP_ERASE));
        if (plainWrite) {
            if (settings.mode == B_OP_ERASE)
                source = settings.low;
            uint8 value[kPixelBytes] = {source.blue, source.green, source.red, 255};
            for (int32 x = left; x <= right; x++, pixel += kPixelBytes)
                memcpy(pixel, value, kPixelBytes);
            return;
        }
        // In these modes applyPixel does nothing for clear bits, so the whole run can be skipped.
        if (!high && (settings.mode == B_OP_OVER || settings.mode == B_OP_ERASE ||
                      settings.mode == B_OP_INVERT || settings.mode == B_OP_SELECT))
            return;
        for (int32 x = left; x <= right; x++, pixel += kPixelBytes)
            applyPixel(pixel, source, high, settings, opaqueSurface);
        return;
    }
    for (int32 x = left; x <= right; x++, pixel += kPixelBytes) {
        // The leftmost pattern column is the highest bit: column 0 reads bit 7, column 3 reads bit
        // 4.
        bool high = (rowBits >> (7 - ((x - settings.patternX) & 7))) & 1;
        applyPixel(pixel, high ? settings.high : settings.low, high, settings, opaqueSurface);
    }
}

// The way to the surface for spans of any size. It cuts the run to limit, then passes paintRun one
// piece for each clip rectangle crossing the row.
void Rasterizer::paintSpan(int32 y, int32 left, int32 right) {
    if (y < limit.top || y > limit.bottom)
        return;
    left = std::max(left, limit.left);
    right = std::min(right, limit.right);
    if (left > right)
        return;
    int32 count = clip.CountRects();
    for (int32 i = firstClipRectAt(y); i < count; i++) {
        clipping_rect rect = clip.RectAtInt(i);
        // Rectangles are ordered by band, so none after this one can reach row y. With bands 0..9
        // and 20..29, row 15 finds the second band and stops here without painting.
        if (rect.top > y)
            break;
        int32 from = std::max(left, rect.left);
        int32 to = std::min(right, rect.right);
        if (from <= to)
            paintRun(y, from, to);
    }
}

void Rasterizer::paintSpans(const SpanList& spans) {
    for (const Span& span : spans.spans())
        paintSpan(span.y, span.left, span.right);
}

void Rasterizer::fillRect(clipping_rect rect) {
    if (!pixel_grid::isValid(rect))
        return;
    // Cutting before the loop keeps the number of rows within the surface, however tall the
    // rectangle is.
    clipping_rect visible = pixel_grid::intersection(rect, limit);
    for (int32 y = visible.top; y <= visible.bottom; y++)
        paintSpan(y, visible.left, visible.right);
}

void Rasterizer::fillRegion(const BRegion& region) {
    for (int32 i = 0; i < region.CountRects(); i++)
        fillRect(region.RectAtInt(i));
}

void Rasterizer::strokeRect(clipping_rect rect, float penSize) {
    if (!pixel_grid::isValid(rect))
        return;
    int64 pen = penWidth(penSize);
    // The frame covers the pixels a pen square would touch along the rectangle's edge. Pen 3 gives
    // before 1 and after 2, so the left side covers left − 1 to left + 1 and the right side right
    // − 1 to right + 1. Painting by rows, instead of as four lines, touches each corner pixel
    // once.
    int64 before = pen / 2, after = (pen + 1) / 2;
    clipping_rect outer{clamped(rect.left - before), clamped(rect.top - before),
                        clamped(rect.right + after - 1), clamped(rect.bottom + after - 1)};
    clipping_rect inner{clamped(rect.left + after), clamped(rect.top + after),
                        clamped(rect.right - before - 1), clamped(rect.bottom - before - 1)};
    // When the pen is so wide that opposite sides meet, inner is empty and each row is painted as
    // one span.
    bool hollow = pixel_grid::isValid(inner);
    int32 top = std::max(outer.top, limit.top);
    int32 bottom = std::min(outer.bottom, limit.bottom);
    for (int32 y = top; y <= bottom; y++) {
        if (hollow && y >= inner.top && y <= inner.bottom) {
            paintSpan(y, outer.left, inner.left - 1);
            paintSpan(y, inner.right + 1, outer.right);
        } else {
            paintSpan(y, outer.left, outer.right);
        }
    }
}

void Rasterizer::strokeLine(int32 x0, int32 y0, int32 x1, int32 y1, float penSize) {
    if (!pixel_grid::isValid(limit))
        return;
    int32 pen = penWidth(penSize);
    if (pen > 1)
        strokeWideLine(x0, y0, x1, y1, pen);
    else
        strokeThinLine(x0, y0, x1, y1);
}

void Rasterizer::strokeWideLine(int32 x0, int32 y0, int32 x1, int32 y1, int32 pen) {
    // Equal ends must be handled apart, because the direction below is divided by the length.
    if (x0 == x1 && y0 == y1) {
        // A point: the pen square.
        int32 before = pen / 2, after = (pen + 1) / 2 - 1;
        fillRect(clipping_rect{
            clamped(static_cast<int64>(x0) - before), clamped(static_cast<int64>(y0) - before),
            clamped(static_cast<int64>(x0) + after), clamped(static_cast<int64>(y0) + after)});
        return;
    }
    // The pen rectangle around the line, lengthened by half a pixel at both ends.
    double dx = static_cast<double>(x1) - x0, dy = static_cast<double>(y1) - y0;
    double length = std::sqrt(dx * dx + dy * dy);
    double ux = dx / length, uy = dy / length;
    // n is half the pen width at right angles to the line. For a line from (0, 0) to (10, 0) with
    // pen 3 the corners lie at x −0.5 and 10.5 and y −1.5 and 1.5, which covers rows −1 to 1 and
    // columns 0 to 10.
    double nx = -uy * pen / 2, ny = ux * pen / 2;
    double ax = x0 - ux / 2, ay = y0 - uy / 2, bx = x1 + ux / 2, by = y1 + uy / 2;
    double cornersX[4] = {ax + nx, bx + nx, bx - nx, ax - nx};
    double cornersY[4] = {ay + ny, by + ny, by - ny, ay - ny};
    double minY = *std::min_element(cornersY, cornersY + 4);
    double maxY = *std::max_element(cornersY, cornersY + 4);
    // The low edge is included and the high edge is not: a rectangle from y −1 to 1 covers rows −1
    // and 0, so an even pen is exactly as thick as its width.
    int32 top = std::max<int32>(limit.top, clamped(static_cast<int64>(std::ceil(minY))));
    int32 bottom = std::min<int32>(limit.bottom, clamped(static_cast<int64>(std::ceil(maxY)) - 1));
    // Each row: the span between the leftmost and rightmost crossing of the rectangle's edges.
    for (int32 y = top; y <= bottom; y++) {
        double low = 0, high = 0;
        bool hit = false;
        for (int i = 0; i < 4; i++) {
            double fromX = cornersX[i], fromY = cornersY[i];
            double toX = cornersX[(i + 1) % 4], toY = cornersY[(i + 1) % 4];
            if ((y < fromY && y < toY) || (y > fromY && y > toY))
                continue;
            double xs[2];
            int count = 0;
            // A level edge gets this far only when it lies on row y. Both its ends count as
            // crossings, and the division by its zero height is avoided.
            if (fromY == toY) {
                xs[count++] = fromX;
                xs[count++] = toX;
            } else {
                xs[count++] = fromX + (y - fromY) * (toX - fromX) / (toY - fromY);
            }
            for (int k = 0; k < count; k++) {
                // The first crossing sets both ends, since the initial zeros are no real positions
                // and would stretch the span to column 0.
                low = hit ? std::min(low, xs[k]) : xs[k];
                high = hit ? std::max(high, xs[k]) : xs[k];
                hit = true;
            }
        }
        if (!hit)
            continue;
        // The crossings are limited before the cast because converting a double that int64 cannot
        // hold is undefined.
        int64 left = static_cast<int64>(std::ceil(std::max(low, -1e9)));
        int64 right = static_cast<int64>(std::ceil(std::min(high, 1e9))) - 1;
        if (left <= right)
            paintSpan(y, clamped(left), clamped(right));
    }
}

void Rasterizer::strokeThinLine(int32 x0, int32 y0, int32 x1, int32 y1) {
    int64 dx = static_cast<int64>(x1) - x0, dy = static_cast<int64>(y1) - y0;
    // Drawn from the other end: both directions ink the same pixels.
    auto reverse = [&] {
        std::swap(x0, x1);
        std::swap(y0, y1);
        dx = -dx;
        dy = -dy;
    };
    if (std::llabs(dx) >= std::llabs(dy)) {
        // One pixel per column, left to right; consecutive pixels of one row are painted as
        // one run.
        if (dx < 0)
            reverse();
        // Only the range of columns is cut; y is still computed from the true start point, so a
        // clipped line inks the same pixels as the unclipped one.
        int32 from = std::max(x0, limit.left), to = std::min(x1, limit.right);
        int32 runStart = 0, runY = 0;
        bool inRun = false;
        for (int32 x = from; x <= to; x++) {
            // The row is y0 + (x − x0) · dy / dx rounded to nearest, halves upwards in value, in
            // integers. From (0, 0) to (4, 2) columns 0 to 4 get rows 0, 1, 1, 2, 2, painted as
            // three runs. dx is 0 here only when both ends are the same pixel.
            int32 y =
                dx == 0 ? y0
                        : static_cast<int32>(
                              y0 + floorDivide(2 * (static_cast<int64>(x) - x0) * dy + dx, 2 * dx));
            if (inRun && y == runY)
                continue;
            if (inRun)
                paintSpan(runY, runStart, x - 1);
            runStart = x;
            runY = y;
            inRun = true;
        }
        if (inRun)
            paintSpan(runY, runStart, to);
        return;
    }
    // Steeper than 45 degrees: one pixel per row, top to bottom.
    if (dy < 0)
        reverse();
    // dy is above zero here, since this branch needs |dy| > |dx| and a negative dy was just
    // reversed, so the division below is defined.
    int32 from = std::max(y0, limit.top), to = std::min(y1, limit.bottom);
    for (int32 y = from; y <= to; y++) {
        int32 x = static_cast<int32>(
            x0 + floorDivide(2 * (static_cast<int64>(y) - y0) * dx + dy, 2 * dy));
        paintSpan(y, x, x);
    }
}

// Collects the spans of a filled or outlined ellipse, or of an arc of it, without painting. Angles
// are used only with useAngles and must come from normalizeArc. An outline with a pen wider than 1
// yields overlapping spans.
void Rasterizer::ellipseSpans(clipping_rect box, bool outline, bool useAngles, double startAngle,
                              double arcAngle, int32 pen, SpanList& spans) const {
    if (!pixel_grid::isValid(box) || !pixel_grid::isValid(limit))
        return;
    EllipseRows rows(box);
    // An outline pixel outside limit can still reach into it with its pen square, so rows and
    // columns are kept up to one pen width beyond.
    int32 margin = outline ? pen : 0;
    int32 top = std::max<int32>(box.top, clamped(static_cast<int64>(limit.top) - margin));
    int32 bottom = std::min<int32>(box.bottom, clamped(static_cast<int64>(limit.bottom) + margin));
    int32 windowLeft = clamped(static_cast<int64>(limit.left) - margin);
    int32 windowRight = clamped(static_cast<int64>(limit.right) + margin);

    auto emit = [&](int32 y, int32 left, int32 right) {
        left = std::max(left, windowLeft);
        right = std::min(right, windowRight);
        if (left > right)
            return;
        if (!useAngles) {
            addStamped(spans, y, left, right, pen);
            return;
        }
        // The angle is tested pixel by pixel, because one row can enter and leave the arc more
        // than once. The centre pixel belongs to every arc.
        int32 runStart = 0;
        bool inRun = false;
        for (int32 x = left; x <= right; x++) {
            bool isCentre;
            double angle = rows.angle(x, y, &isCentre);
            bool inside = isCentre || withinArc(angle, startAngle, arcAngle);
            if (inside && !inRun) {
                runStart = x;
                inRun = true;
            } else if (!inside && inRun) {
                addStamped(spans, y, runStart, x - 1, pen);
                inRun = false;
            }
        }
        if (inRun)
            addStamped(spans, y, runStart, right, pen);
    };

    for (int32 y = top; y <= bottom; y++) {
        int32 left, right;
        if (!rows.span(y, &left, &right))
            continue;
        if (!outline) {
            emit(y, left, right);
            continue;
        }
        // Inner pixels have all four neighbours inside: strictly within the row's ends and
        // covered by the rows above and below.
        int32 aboveLeft, aboveRight, belowLeft, belowRight;
        int64 innerLeft = static_cast<int64>(left) + 1, innerRight = static_cast<int64>(right) - 1;
        // In a 4 by 4 box the rows are 1..2, 0..3, 0..3 and 1..2. For the second row the inner
        // part is 1..2, so only columns 0 and 3 are emitted, and the outline has no diagonal gaps.
        if (y > box.top && y < box.bottom && rows.span(y - 1, &aboveLeft, &aboveRight) &&
            rows.span(y + 1, &belowLeft, &belowRight)) {
            innerLeft = std::max<int64>(innerLeft, std::max(aboveLeft, belowLeft));
            innerRight = std::min<int64>(innerRight, std::min(aboveRight, belowRight));
        } else {
            // An empty range, so the row is emitted whole: without a covered row on both sides
            // none of its pixels is an inner one.
            innerLeft = 1;
            innerRight = 0;
        }
        if (innerLeft > innerRight) {
            emit(y, left, right);
        } else {
            emit(y, left, static_cast<int32>(innerLeft - 1));
            emit(y, static_cast<int32>(innerRight + 1), right);
        }
    }
}

// One span per row comes back and nothing is stamped, so the list can be painted without
// normalize.
void Rasterizer::fillEllipse(clipping_rect box) {
    SpanList spans;
    ellipseSpans(box, false, false, 0, 0, 1, spans);
    paintSpans(spans);
}

void Rasterizer::strokeEllipse(clipping_rect box, float penSize) {
    SpanList spans;
    ellipseSpans(box, true, false, 0, 0, penWidth(penSize), spans);
    // Required before painting: the pen squares of neighbouring outline pixels overlap, and
    // blending or inverting would otherwise hit shared pixels several times.
    spans.normalize();
    paintSpans(spans);
}

void Rasterizer::fillArc(clipping_rect box, float startAngle, float arcAngle) {
    double start, arc;
    bool whole;
    if (!normalizeArc(startAngle, arcAngle, &start, &arc, &whole))
        return;
    SpanList spans;
    // For a whole turn the angle test is switched off, which avoids an atan2 for each pixel.
    ellipseSpans(box, false, !whole, start, arc, 1, spans);
    spans.normalize();
    paintSpans(spans);
}

void Rasterizer::strokeArc(clipping_rect box, float startAngle, float arcAngle, float penSize) {
    double start, arc;
    bool whole;
    if (!normalizeArc(startAngle, arcAngle, &start, &arc, &whole))
        return;
    SpanList spans;
    ellipseSpans(box, true, !whole, start, arc, penWidth(penSize), spans);
    spans.normalize();
    paintSpans(spans);
}

// Works through a second rasteriser on the same surface and clip, so this one's mode and pattern
// stay as they were. The solid pattern makes every pixel count.
void Rasterizer::invertRect(clipping_rect rect) {
    PaintSettings inverting = settings;
    inverting.mode = B_OP_INVERT;
    inverting.stipple = B_SOLID_HIGH;
    Rasterizer(surface, clip, inverting).fillRect(rect);
}

// Draws sourceRect scaled to destination by picking the nearest source pixel, with no smoothing.
// The pattern plays no part. Positions are computed from the full destination, not the clipped
// part, so a partial redraw matches a complete one.
void Rasterizer::drawPixels(const PixelSource& source, clipping_rect sourceRect,
                            clipping_rect destination) {
    if (!pixel_grid::isValid(sourceRect) || !pixel_grid::isValid(destination) ||
        !isReadableColorSpace(source.space))
        return;
    int64 sourceWidth = static_cast<int64>(sourceRect.right) - sourceRect.left + 1;
    int64 sourceHeight = static_cast<int64>(sourceRect.bottom) - sourceRect.top + 1;
    int64 destinationWidth = static_cast<int64>(destination.right) - destination.left + 1;
    int64 destinationHeight = static_cast<int64>(destination.bottom) - destination.top + 1;
    bool withAlpha = colorSpaceHasAlpha(source.space);
    bool opaqueSurface = surface.isOpaque();
    clipping_rect area = pixel_grid::intersection(destination, limit);
    if (!pixel_grid::isValid(area))
        return;
    int32 count = clip.CountRects();
    for (int32 i = firstClipRectAt(area.top); i < count; i++) {
        clipping_rect part = pixel_grid::intersection(clip.RectAtInt(i), area);
        if (!pixel_grid::isValid(part))
            continue;
        for (int32 y = part.top; y <= part.bottom; y++) {
            int64 row = static_cast<int64>(y) - destination.top;
            // Takes the source row under the centre of the destination row. Enlarging 2 rows to 4
            // picks 0, 0, 1, 1; shrinking 4 to 2 picks 1 and 3. Columns work the same way.
            int64 sourceY =
                sourceRect.top + (sourceHeight == destinationHeight
                                      ? row
                                      : (2 * row + 1) * sourceHeight / (2 * destinationHeight));
            uint8* pixel = surface.pixelAddress(part.left, y);
            for (int32 x = part.left; x <= part.right; x++, pixel += kPixelBytes) {
                int64 column = static_cast<int64>(x) - destination.left;
                int64 sourceX = sourceRect.left +
                                (sourceWidth == destinationWidth
                                     ? column
                                     : (2 * column + 1) * sourceWidth / (2 * destinationWidth));
                rgb_color color;
                // Parts of sourceRect outside the bitmap leave the surface untouched. The range
                // checks come first because the casts would otherwise wrap large positions.
                if (sourceX > INT32_MAX || sourceY > INT32_MAX ||
                    !readSourcePixel(source, static_cast<int32>(sourceX),
                                     static_cast<int32>(sourceY), &color))
                    continue;
                // Transparent pixels are left out in every mode but copy.
                if (withAlpha && color.alpha == 0 && settings.mode != B_OP_COPY)
                    continue;
                applyPixel(pixel, color, true, settings, opaqueSurface);
            }
        }
    }
}

// Paints a mask of one byte per pixel, 0 to 255, with its first byte at (left, top); stride is the
// distance in bytes between rows. Cutting area to the mask's own box keeps the index x − left
// below width.
void Rasterizer::paintCoverage(int32 left, int32 top, int32 width, int32 height,
                               const uint8* coverage, int32 stride) {
    if (coverage == NULL || width <= 0 || height <= 0)
        return;
    clipping_rect box{left, top, clamped(static_cast<int64>(left) + width - 1),
                      clamped(static_cast<int64>(top) + height - 1)};
    clipping_rect area = pixel_grid::intersection(box, limit);
    if (!pixel_grid::isValid(area))
        return;
    bool opaqueSurface = surface.isOpaque();
    int32 count = clip.CountRects();
    for (int32 i = firstClipRectAt(area.top); i < count; i++) {
        clipping_rect part = pixel_grid::intersection(clip.RectAtInt(i), area);
        if (!pixel_grid::isValid(part))
            continue;
        for (int32 y = part.top; y <= part.bottom; y++) {
            const uint8* values = coverage + static_cast<size_t>(y - top) * stride;
            uint8* pixel = surface.pixelAddress(part.left, y);
            for (int32 x = part.left; x <= part.right; x++, pixel += kPixelBytes) {
                uint32 value = values[x - left];
                if (value != 0)
                    paintCoveredPixel(pixel, value, opaqueSurface);
            }
        }
    }
}

void Rasterizer::paintCoveredPixel(uint8* pixel, uint32 value, bool opaqueSurface) {
    rgb_color high = settings.high, low = settings.low;
    switch (settings.mode) {
    case B_OP_COPY:
        // Copy mixes the high colour with the low one, not with the surface, so partly covered
        // edge pixels shade towards the low colour. Pixels with zero coverage never get here, so
        // no background is filled in.
        pixel[0] = mixChannel(low.blue, high.blue, value);
        pixel[1] = mixChannel(low.green, high.green, value);
        pixel[2] = mixChannel(low.red, high.red, value);
        pixel[3] = 255;
        break;
    case B_OP_OVER:
        composite(pixel, high, value, opaqueSurface);
        break;
    case B_OP_ERASE:
        composite(pixel, low, value, opaqueSurface);
        break;
    case B_OP_ALPHA: {
        // Coverage scales the colour's own alpha: alpha 128 at coverage 128 gives (16384 + 127) /
        // 255 = 64.
        uint32 alpha = (high.alpha * value + 127) / 255;
        if (settings.alphaFunction == B_ALPHA_COMPOSITE)
            composite(pixel, high, alpha, opaqueSurface);
        else
            overlay(pixel, high, alpha);
        break;
    }
    default:
        // These modes have no partial effect, so coverage becomes a yes or no: 128 and above acts
        // as a set pattern bit, less leaves the pixel alone.
        if (value >= kPatternCoverage)
            applyPixel(pixel, high, true, settings, opaqueSurface);
        break;
    }
}

bool isReadableColorSpace(color_space space) {
    return bytesPerPixel(space) != 0;
}

bool colorSpaceHasAlpha(color_space space) {
    return space == B_RGBA32 || space == B_RGBA15;
}

// Zero marks a format that cannot be read, and isReadableColorSpace relies on that. A format added
// here also needs a case in readSourcePixel, or drawPixels accepts the bitmap and then paints
// nothing.
int32 bytesPerPixel(color_space space) {
    switch (space) {
    case B_GRAY8:
    case B_CMAP8:
        return 1;
    case B_RGB16:
    case B_RGB15:
    case B_RGBA15:
        return 2;
    case B_RGB24:
        return 3;
    case B_RGB32:
    case B_RGBA32:
        return 4;
    default:
        return 0;
    }
}

namespace {

// Repeats the top bits in the low ones, so the full range is reached: 31 becomes 248 + 7 = 255,
// where a plain shift would stop at 248. 0 stays 0 and 16 becomes 132.
inline uint8 expandFive(uint32 value) {
    return static_cast<uint8>((value << 3) | (value >> 2));
}

// The same for six bits: 63 becomes 252 + 3 = 255.
inline uint8 expandSix(uint32 value) {
    return static_cast<uint8>((value << 2) | (value >> 4));
}

} // namespace

// Reads one pixel and returns false, leaving color unset, for missing bits, a position outside the
// bitmap or an unsupported format.
bool readSourcePixel(const PixelSource& source, int32 x, int32 y, rgb_color* color) {
    if (source.bits == NULL || x < 0 || y < 0 || x >= source.width || y >= source.height)
        return false;
    const uint8* row = source.bits + static_cast<size_t>(y) * source.bytesPerRow;
    switch (source.space) {
    case B_GRAY8: {
        uint8 value = row[x];
        *color = rgb_color{value, value, value, 255};
        return true;
    }
    case B_CMAP8:
        *color = system_colors()->color_list[row[x]];
        color->alpha = 255;
        return true;
    case B_RGB24: {
        const uint8* pixel = row + static_cast<size_t>(x) * 3;
        *color = rgb_color{pixel[0], pixel[1], pixel[2], 255};
        return true;
    }
    case B_RGB32:
    case B_RGBA32: {
        const uint8* pixel = row + static_cast<size_t>(x) * 4;
        *color = rgb_color{pixel[2], pixel[1], pixel[0],
                           source.space == B_RGBA32 ? pixel[3] : static_cast<uint8>(255)};
        return true;
    }
    case B_RGB16: {
        // Put together from single bytes, low byte first, so the result depends neither on the
        // alignment of the row nor on the processor's byte order.
        uint32 word = row[2 * x] | (row[2 * x + 1] << 8);
        *color = rgb_color{expandFive(word & 0x1f), expandSix((word >> 5) & 0x3f),
                           expandFive((word >> 11) & 0x1f), 255};
        return true;
    }
    case B_RGB15:
    case B_RGBA15: {
        uint32 word = row[2 * x] | (row[2 * x + 1] << 8);
        // The top bit is a one-bit alpha, giving 255 or 0, but only in the format that has alpha;
        // in the other it is ignored and the pixel is opaque.
        uint8 alpha = source.space == B_RGB15 || (word & 0x8000) ? 255 : 0;
        *color = rgb_color{expandFive(word & 0x1f), expandFive((word >> 5) & 0x1f),
                           expandFive((word >> 10) & 0x1f), alpha};
        return true;
    }
    default:
        return false;
    }
}

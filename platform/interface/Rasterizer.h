// Aliased shapes, patterns, drawing modes and bitmap pixels painted into a drawing surface
// through a clipping region, in whole surface pixels.
#pragma once

#include <vector>

#include "BRegion.h"
#include "DrawingSurface.h"
#include "InterfaceDefs.h"

// How a shape's pixels combine with the surface.
struct PaintSettings {
    drawing_mode mode = B_OP_COPY;
    source_alpha sourceAlpha = B_PIXEL_ALPHA;
    alpha_function alphaFunction = B_ALPHA_OVERLAY;
    rgb_color high = {0, 0, 0, 255};
    rgb_color low = {255, 255, 255, 255};
    pattern stipple = B_SOLID_HIGH;
    // The surface pixel where the pattern's first row and column lie (the view's origin).
    int32 patternX = 0;
    int32 patternY = 0;
};

// Pixels a bitmap lends for drawing, in any readable colour space.
struct PixelSource {
    const uint8* bits = NULL;
    int32 width = 0;
    int32 height = 0;
    int32 bytesPerRow = 0;
    color_space space = B_NO_COLOR_SPACE;
};

// False for a space that cannot be read (and for a pixel outside the source). Spaces without
// alpha read as opaque.
bool readSourcePixel(const PixelSource& source, int32 x, int32 y, rgb_color* color);
bool isReadableColorSpace(color_space space);
bool colorSpaceHasAlpha(color_space space);
// Bytes per pixel of a readable space, 0 otherwise.
int32 bytesPerPixel(color_space space);

// One row run of a shape's pixels, both ends inclusive.
struct Span {
    int32 y;
    int32 left;
    int32 right;
};

// The pixels of one shape. Shapes are collected as spans and normalised before painting, so
// that every pixel of a shape is painted exactly once even where its parts overlap (which
// matters for inversion, blending and alpha).
class SpanList {
public:
    void add(int32 y, int32 left, int32 right);
    // Sorts by row and column and merges overlapping or touching spans of a row.
    void normalize();
    const std::vector<Span>& spans() const { return list; }
    bool empty() const { return list.empty(); }

private:
    std::vector<Span> list;
};

// Shapes take inclusive pixel rectangles and points on the surface. Pen sizes are rounded to
// whole pixels (floor(size + 0.5), at least 1):
// - one-pixel lines ink the pixel nearest the ideal line in each column (or row, for lines
//   steeper than 45 degrees; a tie goes to the larger coordinate), both end points included;
//   the pixels do not depend on the direction the line is drawn in;
// - thicker lines fill the rectangle pen pixels wide around the line, lengthened by half a
//   pixel at each end, taking the pixels whose centres lie inside (left and top edges
//   inside, right and bottom edges outside);
// - a stroked rectangle with pen n is the ring n pixels wide between the rectangle grown by
//   n / 2 and shrunk by n / 2 under the same rule: with pen 1 exactly its edge pixels;
// - an ellipse is inscribed in its rectangle's pixel area: the pixels whose centres lie
//   inside it, decided exactly in integers. Its one-pixel outline is the ellipse's pixels that
//   have a neighbour above, below, left or right outside it; thicker outlines stamp an n × n
//   square at every outline pixel;
// - arcs keep the ellipse pixels (the outline for strokes, the whole area for the pie of a
//   fill) whose direction from the centre lies within the angles. Angles are in degrees,
//   counter-clockwise on screen from three o'clock, measured on the ellipse scaled to a
//   circle; a negative arc runs clockwise, one of 360 degrees or more is the whole ellipse,
//   an arc of 0 draws nothing.
class Rasterizer {
public:
    // The clip is in surface pixels; painting never leaves the surface whatever the clip.
    Rasterizer(DrawingSurface& surface, const BRegion& clip, const PaintSettings& settings);

    void fillRect(clipping_rect rect);
    void strokeRect(clipping_rect rect, float penSize);
    void strokeLine(int32 x0, int32 y0, int32 x1, int32 y1, float penSize);
    void fillEllipse(clipping_rect box);
    void strokeEllipse(clipping_rect box, float penSize);
    void fillArc(clipping_rect box, float startAngle, float arcAngle);
    void strokeArc(clipping_rect box, float startAngle, float arcAngle, float penSize);
    // The region is in surface pixels.
    void fillRegion(const BRegion& region);
    // 255 − c on red, green and blue, whatever the drawing mode; alpha is kept.
    void invertRect(clipping_rect rect);
    void paintSpans(const SpanList& spans);

    // Copies source pixels sourceRect (clipped to the source) to destination (surface
    // pixels), scaling by the nearest pixel when the sizes differ.
    void drawPixels(const PixelSource& source, clipping_rect sourceRect, clipping_rect destination);

    // Glyph coverage (0 none .. 255 full), width × height values, rows stride bytes apart,
    // with its top-left pixel at (left, top). In copy mode coverage mixes the low and high
    // colours (opaque); over and erase mix the high or low colour into the surface by the
    // coverage; alpha mode scales the alpha by the coverage; the other modes treat pixels of
    // coverage 128 or more as pattern pixels of the high colour.
    void paintCoverage(int32 left, int32 top, int32 width, int32 height, const uint8* coverage,
                       int32 stride);

    static int32 penWidth(float penSize);

private:
    void strokeWideLine(int32 x0, int32 y0, int32 x1, int32 y1, int32 pen);
    void strokeThinLine(int32 x0, int32 y0, int32 x1, int32 y1);
    // One pixel of glyph coverage value (1 .. 255) as paintCoverage describes.
    void paintCoveredPixel(uint8* pixel, uint32 value, bool opaqueSurface);
    void paintRun(int32 y, int32 left, int32 right);
    void paintSpan(int32 y, int32 left, int32 right);
    // The first clip rectangle of the band holding row y, or the count when none.
    int32 firstClipRectAt(int32 y) const;
    void ellipseSpans(clipping_rect box, bool outline, bool useAngles, double startAngle,
                      double arcAngle, int32 penWidth, SpanList& spans) const;

    DrawingSurface& surface;
    const BRegion& clip;
    const PaintSettings& settings;
    clipping_rect limit; // clip frame within the surface; shapes are cut to it early
};

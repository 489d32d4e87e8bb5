// A drawing context without a window for the GUI tests: every drawing call is recorded in
// order with its arguments as passed (unrounded rectangles and points, texts, images) and the
// state at the call (colours, pattern, drawing mode and blending, font, clipping region);
// beginDrawing answers as told and counts the nesting of passes. Set it on an object tree with
// setDrawingContext; nothing is drawn anywhere.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "BBitmap.h"
#include "fDrawingContext.h"

namespace gui_testing {

class RecordingContext : public fDrawingContext {
public:
    struct Call {
        // "fillRegion", "fillRectangle", "drawLine", "drawText", "setClippingRegion",
        // "forceRedraw", "syncContext", ...
        std::string kind;
        // The rectangle, the region's frame, a line's box from its start to its end, or a
        // point as a rectangle of one corner.
        fRectangle rectangle;
        // A line's ends (the pen form starts at the pen), or the point of a text, character,
        // image or drag.
        fPoint from, to;
        std::string text;              // of drawText and drawCharacter
        const fImage* image = nullptr; // of drawImage and image drags
        fColor front{0, 0, 0, 0};
        fColor back{0, 0, 0, 0};
        uint64 pattern = 0;
        DrawingMode mode = CopyMode;
        BlendingMode blending = ConstantAlpha;
        AlphaFunction alpha = AlphaOverlay;
        std::string fontFamily; // the platform font's family
        double fontSize = 0;
        double fontRotation = 0;
        double fontShear = 0;
        fRectangle clip; // the clipping region's frame; invalid when it is empty
        int depth = 0;   // passes open at the call
    };

    RecordingContext() = default;
    VORN_CLASS_INFO(RecordingContext, fDrawingContext)

    void dragMessage(BMessage*, const fRectangle& rectangle) override;
    void dragMessage(BMessage*, fImage* image, const fPoint& offset) override;
    void dragMessage(BMessage*, fImage* image, DrawingMode, const fPoint& offset) override;
    void drawLine(const fPoint& from, const fPoint& to, uint64 pattern) override;
    void drawLine(const fPoint& to, uint64 pattern) override;
    void drawArc(const fRectangle& rectangle, double, double, uint64 pattern) override;
    void drawArc(const fPoint& center, double xRadius, double yRadius, double, double,
                 uint64 pattern) override;
    void fillArc(const fRectangle& rectangle, double, double, uint64 pattern) override;
    void fillArc(const fPoint& center, double xRadius, double yRadius, double, double,
                 uint64 pattern) override;
    void drawEllipse(const fRectangle& rectangle, uint64 pattern) override;
    void drawEllipse(const fPoint& center, double xRadius, double yRadius, uint64 pattern) override;
    void fillEllipse(const fRectangle& rectangle, uint64 pattern) override;
    void fillEllipse(const fPoint& center, double xRadius, double yRadius, uint64 pattern) override;
    void drawRectangle(const fRectangle& rectangle, uint64 pattern) override;
    void fillRectangle(const fRectangle& rectangle, uint64 pattern) override;
    void invertRectangle(const fRectangle& rectangle) override;
    void fillRegion(const fRegion& region, uint64 pattern) override;
    void drawImage(const fImage* image, bool) override;
    void drawImage(const fImage* image, const fPoint& point, bool) override;
    void drawText(const char* text) override;
    void drawText(const char* text, long count) override;
    void drawText(const char* text, const fPoint& point) override;
    void drawText(const char* text, long count, const fPoint& point) override;
    void drawCharacter(char character) override;
    void drawCharacter(char character, const fPoint& point) override;
    using fDrawingContext::setClippingRegion;
    void setClippingRegion(const fRegion& region) override;
    // True unless answer is false; only a true answer opens a pass.
    bool beginDrawing(const fRegion& region) override;
    void endDrawing() override;
    void forceRedraw(const fRectangle& rectangle) override;
    void syncContext() override;

    // The calls of one kind, in order.
    std::vector<Call> callsOf(const std::string& kind) const;
    // Whether every call that draws (lines, shapes, regions, images, texts, characters, drags)
    // lies inside rectangle, edges included: its rectangle or both of its points. The calls
    // without geometry of their own (the pen forms of texts) count by the pen position.
    bool allDrawnInside(const fRectangle& rectangle) const;

    std::vector<Call> calls;
    // The bitmaps of image drags, taken over as the platform's drag takes them.
    std::vector<std::unique_ptr<BBitmap>> draggedBitmaps;
    std::vector<fRectangle> passRegions; // the frame of each beginDrawing's region
    bool answer = true;                  // what beginDrawing answers
    int depth = 0;                       // passes open now
    int passes = 0;                      // passes opened
    int ends = 0;                        // passes closed

private:
    Call& record(const std::string& kind, const fRectangle& rectangle, uint64 pattern = 0);
    Call& recordAt(const std::string& kind, const fPoint& point, uint64 pattern = 0);
    // A shape given by centre and radii, as its bounding rectangle.
    Call& recordAround(const std::string& kind, const fPoint& center, double xRadius,
                       double yRadius, uint64 pattern);
};

} // namespace gui_testing

// The drawing interface every GUI object and the look add-on draw through: shapes, text,
// images, drags, colours, pens, fonts and clipping. The class keeps the current drawing state
// and a stack of saved states with default state operations; drawing itself is left to the
// platform-bound subclasses.
//
// Drawing calls are made only between a beginDrawing that answered true and its endDrawing;
// such pairs nest. beginDrawing answers false when nothing can be drawn now (no window, a
// hidden window, a lock that cannot be had), and the caller then draws nothing and does not
// call endDrawing. Shapes take a pattern of eight rows of eight bits: a set bit paints the
// front colour, a clear one the background colour. Angles are degrees, counter-clockwise from
// the positive x axis.
//
// The base takes no lock; the subclasses lock the platform window from beginDrawing to the
// matching endDrawing.
#pragma once

#include <memory>
#include <vector>

#include "fClassInfo.h"
#include "fColor.h"
#include "fFont.h"
#include "fPoint.h"
#include "fRectangle.h"
#include "fRegion.h"

class BMessage;
class fImage;
class fWindow;

class fDrawingContext : public fClassInfo {
public:
    // Values handed unchanged to the platform view: each means the platform mode of the same
    // number.
    enum DrawingMode {
        CopyMode = 0,
        OverMode = 1,
        EraseMode = 2,
        InvertMode = 3,
        AddMode = 4,
        SubtractMode = 5,
        BlendMode = 6,
        MinMode = 7,
        MaxMode = 8,
        SelectMode = 9,
        AlphaMode = 10, // with the blending mode and alpha function
    };
    enum BlendingMode { PixelAlpha = 0, ConstantAlpha = 1 };
    enum AlphaFunction { AlphaOverlay = 0, AlphaComposite = 1 };

    // Solid front colour, solid background colour, and alternating pixels.
    static constexpr uint64 FrontPattern = 0xffffffffffffffffull;
    static constexpr uint64 BackPattern = 0;
    static constexpr uint64 MixedPattern = 0x5555555555555555ull;

    // One drawing state; a new one holds the defaults below.
    class fDrawingState {
    public:
        // The font is a copy of fFont::PlainFont, or a default font while there is none (no
        // application object yet).
        fDrawingState();
        fDrawingState(const fDrawingState&) = delete;
        fDrawingState& operator=(const fDrawingState&) = delete;

        DrawingMode drawingMode = CopyMode;
        BlendingMode blendingMode = ConstantAlpha;
        AlphaFunction alphaFunction = AlphaOverlay;
        fColor backgroundColor = fColor::White;
        fColor frontColor = fColor::White;
        fPoint penPosition = fPoint::Origin;
        double penSize = 1.0;
        std::unique_ptr<fFont> font;
        fRegion clippingRegion; // empty
    };

    // One default state, no saved states, no window.
    fDrawingContext();
    // No state at all: for prototypes, which never draw.
    explicit fDrawingContext(fClassInfoDummy2);
    ~fDrawingContext() override;

    fDrawingContext(const fDrawingContext&) = delete;
    fDrawingContext& operator=(const fDrawingContext&) = delete;

    VORN_ABSTRACT_CLASS_INFO(fDrawingContext, fClassInfo)

    // Saves the current state and makes a new default state current: not a copy, so colours,
    // modes, pen, font and clipping are the defaults until set again.
    virtual void pushState();
    // Drops the current state and makes the last saved one current, or a new default state
    // when none is saved.
    virtual void popState();

    // The base operations below record in, and read from, the current state.
    virtual void setDrawingMode(DrawingMode mode);
    virtual DrawingMode getDrawingMode() const;
    virtual void setBlendingMode(BlendingMode mode, AlphaFunction function);
    virtual void setBlendingMode(BlendingMode mode);
    virtual BlendingMode getBlendingMode() const;
    virtual void setAlphaFunction(AlphaFunction function);
    virtual AlphaFunction getAlphaFunction() const;
    virtual fColor getBackgroundColor() const;
    virtual void setBackgroundColor(fColor color);
    virtual fColor getFrontColor() const;
    virtual void setFrontColor(fColor color);
    // unused is ignored; the reference is to the recorded pen position.
    virtual const fPoint& getPenPosition(const fPoint& unused = fPoint::Origin);
    virtual void movePenTo(const fPoint& point);
    virtual double getPenSize() const;
    virtual void setPenSize(double size);
    // The recorded font, owned by the state.
    virtual fFont* getFont() const;
    // Records a copy of font; null changes nothing.
    virtual void setFont(const fFont* font);
    // The recorded clipping region, owned by the state.
    virtual const fRegion* getClippingRegion() const;
    // Copies the recorded region into region.
    virtual void getClippingRegion(fRegion& region) const;
    virtual void setClippingRegion(const fRegion& region);
    // Records a copy of region; null empties the recorded region.
    virtual void setClippingRegion(const fRegion* region);

    // A platform drag of message from the current mouse press, shown as the rectangle's
    // outline or as the image's bitmap at offset (the platform takes the bitmap: a caller
    // lending an fImage's bitmap removes it from the image afterwards).
    virtual void dragMessage(BMessage* message, const fRectangle& rectangle) = 0;
    virtual void dragMessage(BMessage* message, fImage* image, const fPoint& offset) = 0;
    virtual void dragMessage(BMessage* message, fImage* image, DrawingMode mode,
                             const fPoint& offset) = 0;
    // The second form draws from the pen position; every line leaves the pen at its end.
    virtual void drawLine(const fPoint& from, const fPoint& to, uint64 pattern) = 0;
    virtual void drawLine(const fPoint& to, uint64 pattern) = 0;
    // Of the ellipse inscribed in the rectangle, or around a centre with two radii.
    virtual void drawArc(const fRectangle& rectangle, double start, double arc, uint64 pattern) = 0;
    virtual void drawArc(const fPoint& center, double xRadius, double yRadius, double start,
                         double arc, uint64 pattern) = 0;
    virtual void fillArc(const fRectangle& rectangle, double start, double arc, uint64 pattern) = 0;
    virtual void fillArc(const fPoint& center, double xRadius, double yRadius, double start,
                         double arc, uint64 pattern) = 0;
    virtual void drawEllipse(const fRectangle& rectangle, uint64 pattern) = 0;
    virtual void drawEllipse(const fPoint& center, double xRadius, double yRadius,
                             uint64 pattern) = 0;
    virtual void fillEllipse(const fRectangle& rectangle, uint64 pattern) = 0;
    virtual void fillEllipse(const fPoint& center, double xRadius, double yRadius,
                             uint64 pattern) = 0;
    virtual void drawRectangle(const fRectangle& rectangle, uint64 pattern) = 0;
    virtual void fillRectangle(const fRectangle& rectangle, uint64 pattern) = 0;
    virtual void invertRectangle(const fRectangle& rectangle) = 0;
    virtual void fillRegion(const fRegion& region, uint64 pattern) = 0;
    // asynchronous: without waiting for the platform to draw the bitmap.
    virtual void drawImage(const fImage* image, bool asynchronous) = 0;
    virtual void drawImage(const fImage* image, const fPoint& point, bool asynchronous) = 0;
    // In the current font, at the point or the pen position; count limits the bytes.
    virtual void drawText(const char* text) = 0;
    virtual void drawText(const char* text, long count) = 0;
    virtual void drawText(const char* text, const fPoint& point) = 0;
    virtual void drawText(const char* text, long count, const fPoint& point) = 0;
    virtual void drawCharacter(char character) = 0;
    virtual void drawCharacter(char character, const fPoint& point) = 0;

    // Records the window the context draws for.
    virtual void attachToWindow(fWindow* window);
    // Confines drawing to region until the matching endDrawing; see above.
    virtual bool beginDrawing(const fRegion& region) = 0;
    virtual void endDrawing() = 0;
    // Asks for the rectangle to be redrawn later through the window.
    virtual void forceRedraw(const fRectangle& rectangle) = 0;
    // Waits until everything drawn so far has reached the screen; the base does nothing.
    virtual void syncContext();

protected:
    fDrawingState& getState() const;

    fWindow* fParentWindow = nullptr;

private:
    std::vector<std::unique_ptr<fDrawingState>> savedStates; // the most recent last
    std::unique_ptr<fDrawingState> state;
};

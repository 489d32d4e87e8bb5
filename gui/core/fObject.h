// The base of every on-screen object of the library (windows, containers, groups, widgets):
// layout properties and the four sizes, appearance, links into the object tree, search, the
// drawing hooks, the owned event routes and the event model.
//
// Size model. Minimum, preferred, maximum and current size are outer sizes: they hold the
// horizontal border twice in the width and the vertical border twice in the height. The three
// limit setters take a content size and store content + 2 × borders, each coordinate made whole
// by adding 0.5 and truncating towards zero; size and position are stored made whole the same
// way. The frame runs from the position to position + size − (1, 1), both corners inside. The
// base calculate hooks state the content size (0, 0), so a plain object is (2, 2) with the
// default borders. A weight of 0 on an axis fixes the object at its preferred extent there.
//
// Updates. Every change that may alter the size limits ends with updateIfNeeded: it
// recalculates the limits and, when the current size no longer fits them (or an axis of weight 0
// differs from the preferred extent; with horizontal weight 0 the height is not compared),
// passes the update to the parent; otherwise it lays the object out again in its current size
// and redraws it. So a change climbs to the first ancestor whose size still fits. An object
// without a parent only recalculates.
//
// Drawing happens in passes: drawObject calls preDrawObject, draws only when that answered true
// and then calls postDrawObject once. With the remember flag (a whole tree drawn after a layout)
// every object keeps the region it was drawn in as its clipping region, so a later redraw of one
// object stays inside it.
//
// Events. processEvent, with the object's platform window locked, fires every route of the
// object whose event is the code (in the order added), then dispatchMessage decodes the event
// into the hooks below; an event that no route took and that was not handled goes to the parent,
// after the lock was released. A route message delivered to an object is an event whose code is
// the route's action; such codes fall into dispatchMessage's last group and are always handled.
// dispatchMessage, by family (see fEventCodes.h):
// - keyboard: 'fKGF' and 'fKLF' answer setFocus(true) and setFocus(false). 'fKDN' needs the
//   string "bytes" and the int32 "modifiers". With Command (0x2), Tab raises 'fTFP' (Shift, 0x1)
//   or 'fTFN', "c" 'fCPY', "v" 'fPST', "x" 'fCUT', each answering false; any other key answers
//   keyDown. Without Command, keyDown answers, and an unhandled Tab raises 'fTFP' or 'fTFN' and
//   answers false. 'fKUP' needs "bytes" and answers keyUp. Other keyboard codes go to
//   messageReceived and answer false;
// - mouse: the point "fLocation" is needed ("fMouseButton", "fClicks" and "fTransit" count as 0
//   when missing). 'fMBD' answers mouseDown, 'fMBU' mouseUp; 'fMMV' calls mouseEntered,
//   mouseWithin or mouseExited by "fTransit" ('fMEN', 'fMIN', 'fMEX'; anything else none) and
//   answers true; other mouse codes go to messageReceived and answer true;
// - every other code: 'fDRP' answers messageDropped, 'fDSB' and 'fENB' disable and enable the
//   object; the rest go to messageReceived. All of these answer true except 'fDRP'.
// Raising a code is the object's own processEvent(code, NULL): its routes for the code fire and
// its messageReceived sees the code, so it counts as handled there.
//
// Threads. The object takes no lock of its own: its setters run in its window's thread or under
// that window's lock, and drawing goes through the drawing context, which locks the window.
#pragma once

#include <memory>

#include "OptionalText.h"
#include "SupportDefs.h"
#include "fClassInfo.h"
#include "fColor.h"
#include "fEventRoute.h"
#include "fPoint.h"
#include "fRectangle.h"
#include "fRegion.h"
#include "fTemplateList.h"

class BMessage;
class fDrawingContext;
class fFont;
class fImage;
class fWindow;

class fObject : public fClassInfo {
public:
    // Fixed to int32, so any number a description file gives is a value; other values act as
    // the first.
    enum HorizontalAlignment : int32 { AlignLeft = 0, AlignHorizontalCenter = 1, AlignRight = 2 };
    enum VerticalAlignment : int32 { AlignTop = 0, AlignVerticalCenter = 1, AlignBottom = 2 };

    fObject();
    explicit fObject(const char* name);
    // The members without defaults, for prototypes.
    explicit fObject(fClassInfoDummy2 tag);
    // Deletes the name, background image, clipping region, font and every route; parent and
    // drawing context are left alone. A window it still belongs to forgets it first.
    ~fObject() override;

    fObject(const fObject&) = delete;
    fObject& operator=(const fObject&) = delete;

    VORN_ABSTRACT_CLASS_INFO(fObject, fClassInfo)
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    // --- Sizes, in the slot order of the class's interface ---

    // Store content + 2 × borders, made whole.
    virtual void setMinimumSize(const fPoint& content);
    virtual void setMaximumSize(const fPoint& content);
    virtual void setPreferredSize(const fPoint& content);
    // Subclass hooks; the base passes (0, 0) to the matching setter.
    virtual void calculateMinimumSize();
    virtual void calculatePreferredSize();
    virtual void calculateMaximumSize();
    // The three hooks: minimum, preferred, maximum.
    virtual void recalculateSizeLimits();
    // Each ends with updateIfNeeded.
    virtual void setWeights(double weight);
    virtual void setHorizontalWeight(double weight);
    virtual void setVerticalWeight(double weight);
    // Stores the size made whole; containers and groups also place their children.
    virtual void setSize(const fPoint& size);
    virtual void getSize(fPoint& size) const;
    // Stores the position made whole; containers and groups also move their children.
    virtual void setPosition(const fPoint& position);
    // setHorizontalBorder(b), then setVerticalBorder(b), both virtual.
    virtual void setBorders(double border);
    // The three limits' widths change by 2 × (new − old), unrounded, the current size stays;
    // then updateIfNeeded. The vertical one likewise on the heights.
    virtual void setHorizontalBorder(double border);
    virtual void setVerticalBorder(double border);
    // Stored only; no layout.
    virtual void setHorizontalAlignment(HorizontalAlignment alignment);
    virtual void setVerticalAlignment(VerticalAlignment alignment);
    // A change is stored and the whole frame redrawn.
    virtual void setEnabled(bool enabled);
    // Keeps a copy of font (the argument stays the caller's). Null, or the font the object
    // holds itself, changes nothing. No layout.
    virtual void setFont(const fFont* font);
    // Only with a font of its own: its size, then updateIfNeeded.
    virtual void setFontSize(double size);
    // A different colour is stored and the whole frame redrawn.
    virtual void setTextColor(const fColor& color);
    virtual void setTextColor(unsigned char red, unsigned char green, unsigned char blue,
                              unsigned char alpha);
    virtual void setBackgroundColor(const fColor& color);
    virtual void setBackgroundColor(unsigned char red, unsigned char green, unsigned char blue,
                                    unsigned char alpha);
    // Adopts image, deleting the previous one, and redraws the whole frame; the image it
    // holds already changes nothing.
    virtual void setBackgroundBitmap(fImage* image);
    // This object when point lies in the frame inset by the borders (edges inside), else null;
    // containers and groups answer the deepest object hit.
    virtual fObject* containsPoint(const fPoint& point) const;

    // --- Input hooks; the base answers false and does nothing ---
    virtual bool messageDropped(BMessage* message);
    virtual bool dragMessage(BMessage* message);
    virtual bool mouseDown(long button, const fPoint& where, long clicks);
    virtual bool mouseUp(long button, const fPoint& where, long clicks);
    virtual void mouseEntered(const fPoint& where);
    virtual void mouseWithin(const fPoint& where);
    virtual void mouseExited(const fPoint& where);
    // Called by the window on its whole tree for every movement; dispatchMessage never does.
    virtual void mouseMoved(const fPoint& where);
    // Stores the flag and answers true; containers and groups refuse (false, nothing stored).
    virtual bool setFocus(bool focus);
    virtual bool keyDown(const char* bytes, long length);
    virtual bool keyUp(const char* bytes, long length);

    // --- Events (see the top of this file) ---
    // Gives route the object's name as source name (when it has one) and the object as source
    // pointer, and appends it to the owned routes. Null is ignored.
    virtual void addEventRoute(fEventRoute* route);
    virtual bool processEvent(unsigned long code, BMessage* message);
    virtual bool dispatchMessage(unsigned long code, BMessage* message);
    // Every code without a built-in handler; the base does nothing.
    virtual void messageReceived(unsigned long code, BMessage* message);

    // --- Tree links ---
    // A copy; null clears the name.
    virtual void setName(const char* name);
    virtual void setDrawingContext(fDrawingContext* context);
    virtual void setParent(fObject* parent);
    // Stores and clears the window link; on leaving, the window forgets the object and what
    // lies below it (fWindow::forgetObject).
    virtual void attachedToWindow(fWindow* window);
    virtual void detachedFromWindow();
    // Stores the flag; true when it changed.
    virtual bool setWindowActivated(bool activated);
    virtual void updateIfNeeded();

    // --- Search ---
    // True when object is this one.
    virtual bool findObject(const fObject* object) const;
    // This object when both its name and name are set and equal (case-sensitive), else null.
    virtual fObject* findObject(const char* name) const;
    // findObject, else the parent's upFindObject with this object as the child it came from;
    // false (null) at the top. from names the child a search came from, which containers and
    // groups skip.
    virtual bool upFindObject(const fObject* object, const fObject* from) const;
    virtual fObject* upFindObject(const char* name, const fObject* from) const;

    // --- Drawing ---
    // Draws the part of the object inside region; see the top of this file.
    virtual void drawObject(const fRegion& region, bool remember) = 0;
    // False without a drawing context. With remember, keeps a copy of region as the clipping
    // region first; then the context's beginDrawing(region).
    virtual bool preDrawObject(const fRegion& region, bool remember);
    // The context's endDrawing().
    virtual void postDrawObject();

    // --- Plain operations ---
    double getHorizontalWeight() const { return horizontalWeight; }
    double getVerticalWeight() const { return verticalWeight; }
    double getHorizontalBorder() const { return horizontalBorder; }
    double getVerticalBorder() const { return verticalBorder; }
    HorizontalAlignment getHorizontalAlignment() const { return horizontalAlignment; }
    VerticalAlignment getVerticalAlignment() const { return verticalAlignment; }
    bool getEnabled() const { return enabled; }
    bool getFocus() const { return focus; }
    bool getWindowActivated() const { return windowActivated; }
    fColor getTextColor() const { return textColor; }
    fColor getBackgroundColor() const { return backgroundColor; }
    // Owned by the object; null when it draws in the context's font.
    fFont* getFont() const { return font.get(); }
    fImage* getBackgroundBitmap() const { return backgroundImage.get(); }
    // Owned by the object; may be null.
    const char* getName() const { return textOf(name); }
    fObject* getParent() const { return parent; }
    fWindow* getWindow() const { return window; }
    fDrawingContext* getDrawingContext() const { return drawingContext; }
    // The message of the processEvent under way, else null.
    BMessage* getCurrentMessage() const { return currentMessage; }
    // The region kept by the last remembering draw, or null.
    const fRegion* getClippingRegion() const { return clippingRegion.get(); }

    fPoint getMinimumSize() const { return minimumSize; }
    void getMinimumSize(fPoint& size) const { size = minimumSize; }
    fPoint getPreferredSize() const { return preferredSize; }
    void getPreferredSize(fPoint& size) const { size = preferredSize; }
    fPoint getMaximumSize() const { return maximumSize; }
    void getMaximumSize(fPoint& size) const { size = maximumSize; }
    fPoint getSize() const { return size; }
    fPoint getPosition() const { return position; }
    void getPosition(fPoint& point) const { point = position; }
    // From the position to position + size − (1, 1).
    fRectangle getObjectFrame() const;
    void getObjectFrame(fRectangle& frame) const { frame = getObjectFrame(); }

    // Deletes and removes every route whose event is code, keeping the order of the others.
    void removeEventRoutes(unsigned long code);
    // Replaces the clipping region by a copy of region.
    void setClippingRegion(const fRegion& region);
    // Rounds left and top to the nearest whole number (ties to even) and right + 0.5 and
    // bottom + 0.5 likewise, intersects with the clipping region when there is one and calls
    // drawObject(region, false) in the calling thread. Nothing without a drawing context.
    void redraw(fRectangle rectangle);

protected:
    // The opening of a container's or group's pass: false, drawing nothing, when the frame
    // inset by the borders is invalid or preDrawObject refuses. Otherwise the context takes the
    // object's background colour, and region ∩ inner frame is filled with it unless remember
    // is set and the object has a parent of the same background colour (a tree drawn after a
    // layout paints each colour once); true, and the caller ends with postDrawObject.
    bool preDrawBackground(const fRegion& region, bool remember);
    // Fires the routes whose event is code, in the order added, each sending message with
    // routeWindow as the window the event happened in; true when one fired.
    bool fireRoutes(uint32 code, BMessage* message, const fWindow* routeWindow);
    void setCurrentMessage(BMessage* message) { currentMessage = message; }

private:
    void initializeObject();
    // Stores a colour that differs from field's and redraws the whole frame.
    void changeColor(fColor& field, const fColor& color);
    bool dispatchKeyboard(uint32 code, BMessage* message);
    bool dispatchMouse(uint32 code, BMessage* message);
    // Raises code on the object itself.
    void raise(uint32 code);

    OptionalText name;
    fObject* parent = nullptr;
    fWindow* window = nullptr;
    bool windowActivated = false;
    fDrawingContext* drawingContext = nullptr;
    std::unique_ptr<fRegion> clippingRegion;
    double horizontalWeight = 0;
    double verticalWeight = 0;
    HorizontalAlignment horizontalAlignment = AlignLeft;
    VerticalAlignment verticalAlignment = AlignTop;
    double horizontalBorder = 0;
    double verticalBorder = 0;
    bool enabled = false;
    fColor textColor{0, 0, 0, 0};
    std::unique_ptr<fFont> font;
    fColor backgroundColor{0, 0, 0, 0};
    std::unique_ptr<fImage> backgroundImage;
    fPoint minimumSize;
    fPoint preferredSize;
    fPoint maximumSize;
    fPoint size;
    fPoint position;
    bool focus = false;
    fTemplateList<fEventRoute> routes{true};
    BMessage* currentMessage = nullptr;
};

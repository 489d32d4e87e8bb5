// The on-screen object: properties, the size model, tree links, search, drawing hooks and
// script methods. The event side is in fObjectEvents.cpp.
#include "fObject.h"

#include <cmath>

#include "fDrawingContext.h"
#include "fEventRoute.h"
#include "fFont.h"
#include "fImage.h"
#include "fScriptMethod.h"
#include "fWindow.h"

namespace {

constexpr double kDefaultWeight = 100.0;
constexpr double kDefaultBorder = 1.0;
constexpr fColor kDefaultTextColor{0, 0, 0, 255};
constexpr fColor kDefaultBackgroundColor{216, 216, 216, 255};
constexpr unsigned long kByteMask = 0xff;

unsigned char lowByte(unsigned long value) {
    // Keeps the low eight bits and does not clamp: a script value of 300 becomes 44, and 256
    // becomes 0.
    return static_cast<unsigned char>(value & kByteMask);
}

// content + 2 × borders, made whole.
fPoint outerSize(const fPoint& content, double horizontalBorder, double verticalBorder) {
    // A border lies on both sides, hence twice: content (10, 5) with borders 1 and 2 gives (12,
    // 9).
    fPoint outer(content.x + 2 * horizontalBorder, content.y + 2 * verticalBorder);
    return outer.roundToInteger();
}

fPoint whole(fPoint point) {
    return point.roundToInteger();
}

constexpr fScriptMethod<fObject> objectMethods[] = {
    {"Weights",
     {ScriptDouble},
     [](fObject& object, const fScriptValues& values, fReturnValue&) {
         object.setWeights(values[0].number);
     }},
    {"HorizontalWeight",
     {ScriptDouble},
     [](fObject& object, const fScriptValues& values, fReturnValue&) {
         object.setHorizontalWeight(values[0].number);
     }},
    {"VerticalWeight",
     {ScriptDouble},
     [](fObject& object, const fScriptValues& values, fReturnValue&) {
         object.setVerticalWeight(values[0].number);
     }},
    {"Borders",
     {ScriptDouble},
     [](fObject& object, const fScriptValues& values, fReturnValue&) {
         object.setBorders(values[0].number);
     }},
    {"HorizontalBorder",
     {ScriptDouble},
     [](fObject& object, const fScriptValues& values, fReturnValue&) {
         object.setHorizontalBorder(values[0].number);
     }},
    {"VerticalBorder",
     {ScriptDouble},
     [](fObject& object, const fScriptValues& values, fReturnValue&) {
         object.setVerticalBorder(values[0].number);
     }},
    {"HorizontalAlignment",
     {ScriptLong},
     [](fObject& object, const fScriptValues& values, fReturnValue&) {
         object.setHorizontalAlignment(
             static_cast<fObject::HorizontalAlignment>(static_cast<int32>(values[0].integer)));
     }},
    {"VerticalAlignment",
     {ScriptLong},
     [](fObject& object, const fScriptValues& values, fReturnValue&) {
         object.setVerticalAlignment(
             static_cast<fObject::VerticalAlignment>(static_cast<int32>(values[0].integer)));
     }},
    {"Enabled",
     {ScriptBool},
     [](fObject& object, const fScriptValues& values, fReturnValue&) {
         object.setEnabled(values[0].flag);
     }},
    // The object keeps a copy, so the argument is done with.
    {"Font",
     {ScriptObject<fFont>},
     [](fObject& object, const fScriptValues& values, fReturnValue&) {
         std::unique_ptr<fFont> font(static_cast<fFont*>(values[0].object));
         // setFont makes its own copy, and the argument is freed when this function ends.
         object.setFont(font.get());
     }},
    {"FontSize",
     {ScriptDouble},
     [](fObject& object, const fScriptValues& values, fReturnValue&) {
         object.setFontSize(values[0].number);
     }},
    {"TextColor",
     {ScriptUnsignedLong, ScriptUnsignedLong, ScriptUnsignedLong, ScriptUnsignedLong},
     [](fObject& object, const fScriptValues& values, fReturnValue&) {
         object.setTextColor(lowByte(values[0].natural), lowByte(values[1].natural),
                             lowByte(values[2].natural), lowByte(values[3].natural));
     }},
    {"BackgroundColor",
     {ScriptUnsignedLong, ScriptUnsignedLong, ScriptUnsignedLong, ScriptUnsignedLong},
     [](fObject& object, const fScriptValues& values, fReturnValue&) {
         object.setBackgroundColor(lowByte(values[0].natural), lowByte(values[1].natural),
                                   lowByte(values[2].natural), lowByte(values[3].natural));
     }},
    {"EventRoute",
     {ScriptObject<fEventRoute>},
     [](fObject& object, const fScriptValues& values, fReturnValue&) {
         // The route is not freed here: the object keeps the pointer, and removeEventRoutes
         // deletes it.
         object.addEventRoute(static_cast<fEventRoute*>(values[0].object));
     }},
    {"Name",
     {ScriptString},
     [](fObject& object, const fScriptValues& values, fReturnValue&) {
         object.setName(values[0].text);
     }},
};

} // namespace

fObject::fObject() {
    initializeObject();
}

fObject::fObject(const char* objectName) : name(copyOfText(objectName)) {
    initializeObject();
}

// Skips initializeObject, so this constructor sets none of the defaults and computes no size
// limits.
fObject::fObject(fClassInfoDummy2 tag) : fClassInfo(tag) {}

fObject::~fObject() {
    // Deleted while still in a window: the window forgets it before it is gone.
    if (window != nullptr && window != this)
        window->forgetObject(this);
}

void fObject::initializeObject() {
    // The borders must be set before the limits are calculated below, since each limit includes
    // them.
    horizontalWeight = verticalWeight = kDefaultWeight;
    horizontalAlignment = AlignLeft;
    verticalAlignment = AlignTop;
    horizontalBorder = verticalBorder = kDefaultBorder;
    enabled = true;
    textColor = kDefaultTextColor;
    backgroundColor = kDefaultBackgroundColor;
    // The base hooks during construction: every limit is (0, 0) plus the borders.
    recalculateSizeLimits();
    // With the default border of 1 every limit is (2, 2), so a new object starts within its
    // limits. Subclass hooks are not reached from here; their limits come with a later
    // recalculation.
    size = preferredSize;
}

fReturnValue fObject::doMethod(const char* methodName, const BList& arguments) {
    return dispatchScriptMethod(objectMethods, *this, methodName, arguments,
                                [&] { return fClassInfo::doMethod(methodName, arguments); });
}

// --- Sizes ---

void fObject::setMinimumSize(const fPoint& content) {
    // Stored limits include the borders, so they compare directly with the object's size; callers
    // pass the content alone.
    minimumSize = outerSize(content, horizontalBorder, verticalBorder);
}

void fObject::setMaximumSize(const fPoint& content) {
    maximumSize = outerSize(content, horizontalBorder, verticalBorder);
}

void fObject::setPreferredSize(const fPoint& content) {
    preferredSize = outerSize(content, horizontalBorder, verticalBorder);
}

void fObject::calculateMinimumSize() {
    // A plain object has no content, so its limits are just its borders. A subclass with something
    // to show overrides these three hooks.
    setMinimumSize(fPoint::Origin);
}

void fObject::calculatePreferredSize() {
    setPreferredSize(fPoint::Origin);
}

void fObject::calculateMaximumSize() {
    setMaximumSize(fPoint::Origin);
}

void fObject::recalculateSizeLimits() {
    calculateMinimumSize();
    calculatePreferredSize();
    calculateMaximumSize();
}

void fObject::setWeights(double weight) {
    // Both weights change before the single update, so no layout sees one new and one old weight.
    horizontalWeight = verticalWeight = weight;
    updateIfNeeded();
}

void fObject::setHorizontalWeight(double weight) {
    horizontalWeight = weight;
    updateIfNeeded();
}

void fObject::setVerticalWeight(double weight) {
    verticalWeight = weight;
    updateIfNeeded();
}

void fObject::setSize(const fPoint& newSize) {
    // Only stores: it neither checks the limits nor redraws, which is left to the caller.
    size = whole(newSize);
}

void fObject::getSize(fPoint& result) const {
    result = size;
}

void fObject::setPosition(const fPoint& newPosition) {
    position = whole(newPosition);
}

void fObject::setBorders(double border) {
    // Each call updates by itself, so a change of both borders can lay out twice, the first time
    // with the old vertical border.
    setHorizontalBorder(border);
    setVerticalBorder(border);
}

void fObject::setHorizontalBorder(double border) {
    // Computed before the border is overwritten. Going from 1 to 3 adds 4 to each stored width,
    // and going back takes 4 away. The update below runs the hooks again; a limit that a hook
    // leaves alone is still right thanks to this shift.
    double change = 2 * (border - horizontalBorder);
    minimumSize.x += change;
    preferredSize.x += change;
    maximumSize.x += change;
    horizontalBorder = border;
    updateIfNeeded();
}

void fObject::setVerticalBorder(double border) {
    double change = 2 * (border - verticalBorder);
    minimumSize.y += change;
    preferredSize.y += change;
    maximumSize.y += change;
    verticalBorder = border;
    updateIfNeeded();
}

void fObject::setHorizontalAlignment(HorizontalAlignment alignment) {
    // Takes effect when the alignment is next read; nothing is laid out or redrawn here.
    horizontalAlignment = alignment;
}

void fObject::setVerticalAlignment(VerticalAlignment alignment) {
    verticalAlignment = alignment;
}

fRectangle fObject::getObjectFrame() const {
    // Corners are inclusive, hence the minus one: position (10, 20) with size (30, 5) gives right
    // 39 and bottom 24.
    return fRectangle(position, position + size - fPoint(1, 1));
}

fObject* fObject::containsPoint(const fPoint& point) const {
    fRectangle inner = getObjectFrame();
    // The border belongs to the frame but does not count as a hit. With borders of 1, a frame from
    // 10 to 39 answers only from 11 to 38.
    inner.insetBy(horizontalBorder, verticalBorder);
    return inner.contains(point) ? const_cast<fObject*>(this) : nullptr;
}

void fObject::updateIfNeeded() {
    // The limits come first, since the setters call this after changing what the hooks depend on.
    // An object that no longer fits passes the matter up to its parent; one that fits lays itself
    // out at its present size and redraws.
    recalculateSizeLimits();
    fPoint current = size;
    bool outOfLimits = current.x < minimumSize.x || current.y < minimumSize.y ||
                       current.x > maximumSize.x || current.y > maximumSize.y;
    bool needsLayout = outOfLimits;
    // A weight of 0 gives no share of the free length, so the object should sit at its preferred
    // size in that direction. At 40 wide with a preferred width of 50 it asks for layout, even if
    // its limits allow 40.
    if (!outOfLimits) {
        // With horizontal weight 0 the height is not compared.
        if (horizontalWeight == 0)
            needsLayout = current.x != preferredSize.x;
        else if (verticalWeight == 0)
            needsLayout = current.y != preferredSize.y;
    }
    if (needsLayout) {
        // An object cannot resize itself within its siblings, so the request climbs until an
        // ancestor fits, and that one's setSize can place its children again. Without a parent
        // nothing is laid out or redrawn here.
        if (parent != nullptr)
            parent->updateIfNeeded();
        return;
    }
    // The size is unchanged, but setSize is virtual: in a group it places the children again,
    // which the redraw then shows.
    setSize(current);
    redraw(getObjectFrame());
}

// --- Appearance ---

void fObject::setEnabled(bool newEnabled) {
    if (enabled == newEnabled)
        return;
    enabled = newEnabled;
    redraw(getObjectFrame());
}

void fObject::setFont(const fFont* newFont) {
    // Null is ignored, so a font once set can be replaced but not removed through this method.
    if (newFont == nullptr || newFont == font.get())
        return;
    // Does not recalculate or redraw; limits that depend on the font follow at the next
    // updateIfNeeded.
    font = std::make_unique<fFont>(*newFont);
}

void fObject::setFontSize(double fontSize) {
    // Without a font of its own the object drops the size and does not remember it, so the font
    // has to be set first.
    if (!font)
        return;
    font->setSize(fontSize);
    updateIfNeeded();
}

void fObject::changeColor(fColor& field, const fColor& color) {
    // Setting the same colour again costs no redraw.
    if (color == field)
        return;
    field = color;
    redraw(getObjectFrame());
}

void fObject::setTextColor(const fColor& color) {
    changeColor(textColor, color);
}

void fObject::setTextColor(unsigned char red, unsigned char green, unsigned char blue,
                           unsigned char alpha) {
    setTextColor(fColor(red, green, blue, alpha));
}

void fObject::setBackgroundColor(const fColor& color) {
    changeColor(backgroundColor, color);
}

void fObject::setBackgroundColor(unsigned char red, unsigned char green, unsigned char blue,
                                 unsigned char alpha) {
    setBackgroundColor(fColor(red, green, blue, alpha));
}

void fObject::setBackgroundBitmap(fImage* image) {
    // The object owns the image, and resetting to the one it holds would delete it. Null removes
    // the background image.
    if (image == backgroundImage.get())
        return;
    backgroundImage.reset(image);
    redraw(getObjectFrame());
}

// --- Tree links ---

void fObject::setName(const char* newName) {
    // Routes added earlier keep the source name they were given in addEventRoute, so name the
    // object before adding them.
    name = copyOfText(newName);
}

void fObject::setDrawingContext(fDrawingContext* context) {
    drawingContext = context;
}

void fObject::setParent(fObject* newParent) {
    parent = newParent;
}

void fObject::attachedToWindow(fWindow* newWindow) {
    window = newWindow;
}

void fObject::detachedFromWindow() {
    // The window has to forget the object while the pointer to it is still there; clearing it
    // afterwards also keeps the destructor from doing this again.
    if (window != nullptr && window != this)
        window->forgetObject(this);
    window = nullptr;
}

bool fObject::setWindowActivated(bool activated) {
    // The result tells whether the state really changed, so a caller can react to changes alone.
    if (windowActivated == activated)
        return false;
    windowActivated = activated;
    return true;
}

// --- Search ---

bool fObject::findObject(const fObject* object) const {
    return object == this;
}

fObject* fObject::findObject(const char* wanted) const {
    // An object without a name matches nothing; otherwise the whole name must be equal.
    if (wanted == nullptr || !name || *name != wanted)
        return nullptr;
    return const_cast<fObject*>(this);
}

bool fObject::upFindObject(const fObject* object, const fObject*) const {
    // Looks in this object first, then climbs. Passing this upwards lets a parent's override tell
    // which branch has been searched already; the version here ignores it.
    if (findObject(object))
        return true;
    return parent != nullptr && parent->upFindObject(object, this);
}

fObject* fObject::upFindObject(const char* wanted, const fObject*) const {
    // The nearest match wins: this object is asked before its parent, and so on to the top.
    if (fObject* found = findObject(wanted))
        return found;
    return parent != nullptr ? parent->upFindObject(wanted, this) : nullptr;
}

// --- Drawing ---

bool fObject::preDrawObject(const fRegion& region, bool remember) {
    // False means no drawing was begun, so the caller must not draw. Each successful start needs a
    // postDrawObject to end it.
    if (drawingContext == nullptr)
        return false;
    // Redraws are cut to the remembered region. A partial redraw that stored its own small region
    // would shrink what later redraws can reach.
    if (remember)
        setClippingRegion(region);
    return drawingContext->beginDrawing(region);
}

void fObject::postDrawObject() {
    if (drawingContext != nullptr)
        drawingContext->endDrawing();
}

void fObject::setClippingRegion(const fRegion& region) {
    clippingRegion = std::make_unique<fRegion>(region);
}

void fObject::redraw(fRectangle rectangle) {
    if (drawingContext == nullptr)
        return;
    rectangle.left = std::rint(rectangle.left);
    rectangle.top = std::rint(rectangle.top);
    // The far edges lean outwards so that a partly covered pixel is redrawn too: 39.2 becomes 39.7
    // and then 40, where plain rounding would give 39.
    rectangle.right = std::rint(rectangle.right + 0.5);
    rectangle.bottom = std::rint(rectangle.bottom + 0.5);
    fRegion region(rectangle);
    // Limits the redraw to the region kept by the last remembering draw.
    region.intersectWith(clippingRegion.get());
    drawObject(region, false);
}

// --- Routes ---

void fObject::addEventRoute(fEventRoute* route) {
    if (route == nullptr)
        return;
    // The name is handed over as it is now; an unnamed object leaves the route's source name
    // alone.
    if (name)
        route->setSourceName(name->c_str());
    route->setSourcePointer(this);
    routes.addItem(route);
}

void fObject::removeEventRoutes(unsigned long code) {
    // The index moves on only when nothing was removed, because later routes slide into the gap.
    // With events 5, 5, 7 and code 5, both removals happen at index 0, and then 7 is passed over.
    // The length is read afresh each round.
    for (unsigned long index = 0; index < routes.getLength();) {
        fEventRoute* route = routes.getItem(index);
        if (route->getEvent() == static_cast<uint32>(code)) {
            // Taken off the list before it is deleted, so the list never holds a dead route.
            routes.removeItem(index);
            delete route;
        } else {
            index++;
        }
    }
}

bool fObject::preDrawBackground(const fRegion& region, bool remember) {
    fRectangle inner = getObjectFrame();
    inner.insetBy(horizontalBorder, verticalBorder);
    // The area is checked before drawing begins, so a false result leaves nothing to end. A (2, 2)
    // object with borders of 1 at the origin is inset to left 1 and right 0, so it paints no
    // background.
    if (!inner.isValid() || !preDrawObject(region, remember))
        return false;
    fRegion fill(inner);
    fill.intersectWith(&region);
    if (drawingContext->getBackgroundColor() != backgroundColor)
        drawingContext->setBackgroundColor(backgroundColor);
    // A remembering draw skips the fill when the parent has the same colour, relying on the
    // parent's background being there already. Other draws fill regardless, since the object's old
    // contents must be covered.
    if (!remember || parent == nullptr || parent->getBackgroundColor() != backgroundColor)
        drawingContext->fillRegion(fill, fDrawingContext::BackPattern);
    // Drawing is still open here; the caller goes on to draw and then calls postDrawObject.
    return true;
}

// The one-line text entry field.
#include "fTextInput.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>

#include "BClipboard.h"
#include "BMessage.h"
#include "InterfaceDefs.h"
#include "TypeConstants.h"
#include "fDrawingContext.h"
#include "fEventCodes.h"
#include "fEventRoute.h"
#include "fFactory.h"
#include "fFont.h"
#include "fPressTracking.h"
#include "fScriptMethod.h"
#include "fScrollBar.h"
#include "fWidgetCodes.h"
#include "fWidgetDrawing.h"
#include "fWindow.h"

namespace {

// createInstance passes this on as the minimum width text, so the size limits of a field made that
// way leave room for it even when the field is empty.
constexpr const char* kPrototypeMinimumWidthText = "Langer Text";
constexpr const char* kDefaultReplacement = "*";
constexpr const char* kClipboardType = "text/plain";
constexpr long long kBlinkInterval = 500000;
constexpr long long kDragInterval = 50000;
constexpr unsigned long long kEndless = ~0ull;
constexpr fColor kWhite{255, 255, 255, 255};
constexpr fColor kBevelShadow{184, 184, 184, 255};
constexpr fColor kOutline{152, 152, 152, 255};
constexpr fColor kDisabledText{120, 120, 120, 255};
// Stands in for both the minimum and the preferred size while there is no font to measure with.
constexpr fPoint kSizeWithoutFont{5, 5};
constexpr fPoint kMaximumSize{4000, 4000};
// Content beyond the text: 2 for the bevel and outline and 4 for the margins across, 3 and 4
// down.
constexpr fPoint kTextExtra{2 + 4, 3 + 4};
// The text rectangle lies this far inside the frame within the borders.
constexpr double kTextInset = 3;
// A drag keeps this much of the text's end in view.
constexpr double kDragMargin = 10;
constexpr double kUprightRotation = 0;
constexpr double kUprightShear = 90;
// Positions are 32-bit; the text never grows beyond them.
constexpr size_t kMaximumLength = INT32_MAX / 2;

constexpr uint64 kSolid = fDrawingContext::FrontPattern;

// In UTF-8 the bytes after the first of a character have the form 10xxxxxx. The steps through the
// text use this test to stay on whole characters: é is c3 a9, and of the two only a9 passes.
bool isContinuation(unsigned char byte) {
    return (byte & 0xc0) == 0x80;
}

// The first character boundary after position (value's length at or past its end).
size_t nextCharacter(const std::string& value, size_t position) {
    if (position >= value.size())
        return value.size();
    // The first step is taken without a test, so the result lies past position even when position
    // is on a continuation byte. With "aé" (61 c3 a9), 0 gives 1 and 1 gives 3.
    position++;
    while (position < value.size() && isContinuation(static_cast<unsigned char>(value[position])))
        position++;
    return position;
}

// The last character boundary before position (0 at the start; past the end counts as the end).
size_t previousCharacter(const std::string& value, size_t position) {
    position = std::min(position, value.size());
    while (position > 0) {
        position--;
        if (!isContinuation(static_cast<unsigned char>(value[position])))
            break;
    }
    return position;
}

// position pulled back to value's length and to a character boundary.
int32 clampToBoundary(const std::string& value, int32 position) {
    // A negative position becomes 0 before the cast, which would otherwise turn it into a huge
    // size_t. With "aé", -1 gives 0, 9 gives 3, and 2, which is inside the é, goes back to 1.
    size_t clamped = std::min(static_cast<size_t>(std::max(position, 0)), value.size());
    while (clamped > 0 && clamped < value.size() &&
           isContinuation(static_cast<unsigned char>(value[clamped])))
        clamped--;
    return static_cast<int32>(clamped);
}

// Counts the bytes that begin a character, so the three bytes of "aé" count as 2. Widths of hidden
// text are this count times one advance.
size_t characterCount(const char* bytes, size_t length) {
    size_t count = 0;
    for (size_t index = 0; index < length; index++) {
        if (!isContinuation(static_cast<unsigned char>(bytes[index])))
            count++;
    }
    return count;
}

// Bytes from 0x80 up count as word bytes whatever character they belong to, so an accented letter
// does not split a word. The unsigned parameter also keeps the argument within the range isalnum
// accepts.
bool isWordByte(unsigned char byte) {
    return byte >= 0x80 || std::isalnum(byte) != 0;
}

// Bytes measured at once while looking for a place in a long text: each measurement costs a
// call into the font engine, so the walk goes by runs and only the last run character by
// character.
constexpr size_t kMeasuredRun = 4096;

// The first character of value whose right edge lies at or beyond target (value's length when
// none does), and the width of the text before it.
std::pair<size_t, double> firstReaching(const fFont& font, const std::string& value,
                                        double target) {
    double sum = 0;
    size_t position = 0;
    while (position < value.size()) {
        size_t runEnd = std::min(position + kMeasuredRun, value.size());
        // The run is lengthened to the end of its last character, so neither this measurement nor
        // the next one begins inside a character.
        while (runEnd < value.size() && isContinuation(static_cast<unsigned char>(value[runEnd])))
            runEnd++;
        const double run =
            font.getTextWidth(value.data() + position, static_cast<long>(runEnd - position));
        // The run holding the target is not added but left to the loop below. With characters 6
        // wide and a target of 60000, two runs of 4096 add up to 49152, the third would reach
        // 73728, and the second loop goes on from byte 8192 to stop at 9999 with a sum of 59994.
        if (sum + run >= target)
            break;
        sum += run;
        position = runEnd;
    }
    // If all the runs together fell short of target, position is already at the end and this loop
    // does nothing; the result is then the length and the whole width.
    while (position < value.size()) {
        const size_t next = nextCharacter(value, position);
        const double advance =
            font.getTextWidth(value.data() + position, static_cast<long>(next - position));
        if (sum + advance >= target)
            break;
        sum += advance;
        position = next;
    }
    return {position, sum};
}

// The entries call the public setters, so the rules kept there, such as the default replacement
// character in setHideInput, hold for scripts too. values[0] is the single argument that each
// entry declares.
constexpr fScriptMethod<fTextInput> textInputMethods[] = {
    {"Text",
     {ScriptString},
     [](fTextInput& field, const fScriptValues& values, fReturnValue&) {
         field.setText(values[0].text);
     }},
    {"MinimumWidthText",
     {ScriptString},
     [](fTextInput& field, const fScriptValues& values, fReturnValue&) {
         field.setMinimumWidthText(values[0].text);
     }},
    {"AcceptCharacters",
     {ScriptString},
     [](fTextInput& field, const fScriptValues& values, fReturnValue&) {
         field.setAcceptCharacters(values[0].text);
     }},
    {"RejectCharacters",
     {ScriptString},
     [](fTextInput& field, const fScriptValues& values, fReturnValue&) {
         field.setRejectCharacters(values[0].text);
     }},
    {"HideInput",
     {ScriptBool},
     [](fTextInput& field, const fScriptValues& values, fReturnValue&) {
         field.setHideInput(values[0].flag);
     }},
    {"ReplacementCharacter",
     {ScriptString},
     [](fTextInput& field, const fScriptValues& values, fReturnValue&) {
         field.setReplacementCharacter(values[0].text);
     }},
};

} // namespace

// The text while keys or a paste edit it: the bytes before the cursor and, reversed, those
// after it, so typing, deleting and stepping at the cursor cost what they touch, and moving
// the cursor costs the distance.
class fTextInput::EditBuffer {
public:
    // position must not exceed value's length, because the reverse range for after would be
    // invalid; setText keeps cursor within that limit. "abcd" at 1 gives before "a" and after
    // "dcb".
    EditBuffer(const std::string& value, size_t position)
        : before(value, 0, position), after(value.rbegin(), value.rend() - position) {}

    size_t cursor() const { return before.size(); }
    size_t length() const { return before.size() + after.size(); }
    // Bytes pass one at a time from the end of one string to the end of the other, which reverses
    // them on the way and keeps after's last byte the one right behind the cursor. A position past
    // the end stops at the end.
    void moveTo(size_t position) {
        position = std::min(position, length());
        while (before.size() > position) {
            after.push_back(before.back());
            before.pop_back();
        }
        while (before.size() < position) {
            before.push_back(after.back());
            after.pop_back();
        }
    }
    // The character boundaries next to the cursor.
    size_t previousBoundary() const {
        // The decrement sits in the condition, so the loop body is empty: it steps back until a
        // byte that begins a character, or the start. At the start it gives 0, and a backspace
        // there erases nothing.
        size_t position = before.size();
        while (position > 0 && isContinuation(static_cast<unsigned char>(before[--position]))) {
        }
        return position;
    }
    size_t nextBoundary() const {
        if (after.empty())
            return before.size();
        // The byte behind the cursor is the last of after, so the search runs from its end towards
        // its front. It starts at 1 because the first byte belongs to the character whatever it
        // is.
        size_t taken = 1;
        while (taken < after.size() &&
               isContinuation(static_cast<unsigned char>(after[after.size() - 1 - taken])))
            taken++;
        return before.size() + taken;
    }
    // Steps over the continuation bytes that follow the cursor.
    void skipContinuation() {
        while (!after.empty() && isContinuation(static_cast<unsigned char>(after.back()))) {
            before.push_back(after.back());
            after.pop_back();
        }
    }
    void eraseBefore(size_t count) {
        // The count is limited to what is there, since the subtraction is unsigned and would wrap
        // round.
        before.resize(before.size() - std::min(count, before.size()));
    }
    void eraseAfter(size_t count) { after.resize(after.size() - std::min(count, after.size())); }
    void insert(const char* bytes, size_t count) { before.append(bytes, count); }
    // Builds the whole string anew, so it costs the full length; finishEdit calls it once per
    // edit, and Enter once more when it reports a value.
    std::string text() const { return before + std::string(after.rbegin(), after.rend()); }

private:
    std::string before;
    std::string after; // reversed
};

// What an edit leaves to do once its keys are handled.
struct fTextInput::Pending {
    bool reposition = false;
    bool force = false;
    // Requests add up over the keys of one edit: once a key has asked for a forced redraw, a later
    // plain cursor move in the same paste cannot take it back.
    void ask(bool forced) {
        reposition = true;
        force = force || forced;
    }
};

// --- Construction ---

fTextInput::fTextInput(const char* minimumWidth)
    : blinkAlarm(std::make_unique<fAlarm>()), dragAlarm(std::make_unique<fAlarm>()) {
    // The font comes before the size limits, which are measured with it; without one they would be
    // the fixed fallback size.
    setFont(fFont::PlainFont);
    setMinimumWidthText(minimumWidth);
    setBackgroundColor(kWhite);
    setVerticalWeight(0);
    fTextInput::recalculateSizeLimits();
    setMaximumSize(kMaximumSize);
    // Both alarms send the field a message from itself, and only the action tells them apart in
    // messageReceived: one toggles the cursor, the other scrolls during a drag. Nothing is started
    // here; updateBlinking and mouseExited do that.
    for (auto [alarm, action, interval] :
         {std::tuple{blinkAlarm.get(), fEvents::TextInputTick, kBlinkInterval},
          std::tuple{dragAlarm.get(), fEvents::TextInputDragTick, kDragInterval}}) {
        auto* route = new fEventRoute(fEvents::AlarmFired);
        route->setSourcePointer(this);
        route->setTargetPointer(this);
        route->setAction(action);
        alarm->setAlarm(route, interval, kEndless, 0);
    }
}

fTextInput::fTextInput(fClassInfoDummy1) : fTextInput(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "f");
}

// Does none of the set-up of the main constructor, neither font and colours nor alarms and their
// routes. setEnabled tests blinkAlarm before using it.
fTextInput::fTextInput(fClassInfoDummy2 tag) : fObject(tag) {}

fTextInput::~fTextInput() = default;

fClassInfo* fTextInput::createInstance() const {
    return new fTextInput(kPrototypeMinimumWidthText);
}

fReturnValue fTextInput::doMethod(const char* name, const BList& arguments) {
    return dispatchScriptMethod(textInputMethods, *this, name, arguments,
                                [&] { return fObject::doMethod(name, arguments); });
}

// --- Properties ---

void fTextInput::setText(const char* value) {
    // Null counts as empty text. The positions are byte offsets into text, so each is brought back
    // into the new value and onto a character boundary: a cursor at 5 goes to 2 when the text
    // becomes "ab". modified keeps its value, and no change is reported.
    text = value != nullptr ? value : "";
    cursor = clampToBoundary(text, cursor);
    selectionStart = clampToBoundary(text, selectionStart);
    selectionEnd = clampToBoundary(text, selectionEnd);
    anchor = clampToBoundary(text, anchor);
}

const char* fTextInput::getText() const {
    return text.c_str();
}

void fTextInput::setAcceptCharacters(const char* characters) {
    acceptCharacters = copyOfText(characters);
}

const char* fTextInput::getAcceptCharacters() const {
    return textOf(acceptCharacters);
}

void fTextInput::setRejectCharacters(const char* characters) {
    rejectCharacters = copyOfText(characters);
}

const char* fTextInput::getRejectCharacters() const {
    return textOf(rejectCharacters);
}

void fTextInput::setMinimumWidthText(const char* value) {
    // Null is ignored and leaves an earlier minimum width text in force.
    if (value == nullptr)
        return;
    minimumWidthText = value;
    updateIfNeeded();
}

void fTextInput::setHideInput(bool hide) {
    hideInput = hide;
    // Hidden text is measured and drawn with the replacement character, so there has to be one as
    // soon as hiding is on. A character set earlier is kept, and turning hiding off does not drop
    // it.
    if (hide && !replacementCharacter)
        replacementCharacter = kDefaultReplacement;
}

bool fTextInput::getHideInput() const {
    return hideInput;
}

void fTextInput::setReplacementCharacter(const char* character) {
    // Null does not clear the character, so once hiding has been turned on one remains set.
    if (character != nullptr)
        replacementCharacter = character;
}

const char* fTextInput::getReplacementCharacter() const {
    return textOf(replacementCharacter);
}

void fTextInput::setFont(const fFont* font) {
    fObject::setFont(font);
    // Hit testing, scrolling and the cursor work with horizontal widths alone, so the text has to
    // run level: rotation 0, and shear 90, which is upright.
    if (fFont* own = getFont()) {
        own->setRotation(kUprightRotation);
        own->setShear(kUprightShear);
    }
    updateIfNeeded();
}

// --- Layout ---

void fTextInput::recalculateSizeLimits() {
    fFont* font = getFont();
    if (font == nullptr) {
        setMinimumSize(kSizeWithoutFont);
        setPreferredSize(kSizeWithoutFont);
        return;
    }
    const fFont::fFontHeight* height = font->getFontHeight();
    const double ascent = height->ascent;
    const double lineHeight = height->ascent + height->descent + height->leading;
    // The wider of the text and the minimum width text decides. With widths of 80 and 60 and a
    // font of ascent 10, descent 3 and leading 2, the size is 80 + 6 by 15 + 7, that is 86 by 22.
    double width = font->getTextWidth(text.c_str());
    if (minimumWidthText)
        width = std::max(width, font->getTextWidth(minimumWidthText->c_str()));
    const fPoint size = fPoint(width, lineHeight) + kTextExtra;
    setMinimumSize(size);
    setPreferredSize(size);
    // Kept for drawObject, which draws at the baseline and so has to go down by the ascent from
    // the top of the text rectangle.
    baselineOffset = fPoint(0, ascent);
}

void fTextInput::recomputeTextRectangle() {
    // Has to run after each change of size or position, since hit testing, scrolling and drawing
    // read the stored rectangle. It is rounded to whole pixels: with no border, a frame from 10.4
    // to 110.4 gives 13.4 to 107.4 and then 13 to 107.
    fRectangle frame = getObjectFrame();
    frame.insetBy(getHorizontalBorder() + kTextInset, getVerticalBorder() + kTextInset);
    textRectangle = fRectangle(std::round(frame.left), std::round(frame.top),
                               std::round(frame.right), std::round(frame.bottom));
}

void fTextInput::setSize(const fPoint& newSize) {
    // The base class goes first, so that the frame read by recomputeTextRectangle is the new one.
    fObject::setSize(newSize);
    recomputeTextRectangle();
}

void fTextInput::setPosition(const fPoint& point) {
    fObject::setPosition(point);
    recomputeTextRectangle();
}

// --- Widths and hit testing ---

bool fTextInput::hiddenWidthApplies() const {
    return hideInput && replacementCharacter.has_value();
}

// Width of the first bytes of value as displayed, in text coordinates, before the scroll offset is
// taken off. Without a font it is 0.
double fTextInput::widthOf(const std::string& value, size_t bytes) const {
    const fFont* font = getFont();
    if (font == nullptr)
        return 0;
    bytes = std::min(bytes, value.size());
    // Each hidden character takes the width of the whole replacement string: the three bytes of
    // "aé" with a replacement 6 wide give 12.
    if (hiddenWidthApplies())
        return font->getTextWidth(replacementCharacter->c_str()) *
               static_cast<double>(characterCount(value.data(), bytes));
    return font->getTextWidth(value.data(), static_cast<long>(bytes));
}

void fTextInput::hitTest(const fPoint& point, int32& index, double& beam) const {
    // The end of the text is the answer unless a character is found below, which covers empty
    // text, a missing font and a point to the right of everything.
    index = static_cast<int32>(text.size());
    beam = widthOf(text, text.size());
    const fFont* font = getFont();
    if (font == nullptr)
        return;
    // Turns the window position into a distance from the start of the text. A point left of the
    // text gives a negative target, which the first character already reaches, so the index is 0.
    const double target = std::round(point.x - textRectangle.left + scrollOffset);
    if (hiddenWidthApplies()) {
        // Every character is as wide as the replacement character.
        const double advance = font->getTextWidth(replacementCharacter->c_str());
        double sum = 0;
        for (size_t position = 0; position < text.size();
             position = nextCharacter(text, position)) {
            // The place is in front of the character under the point, with no rounding to its
            // nearer edge. With an advance of 6 and a target of 14, the third character reaches
            // 18, so the index is that of the third and beam is 12.
            if (sum + advance >= target) {
                index = static_cast<int32>(position);
                beam = sum;
                return;
            }
            sum += advance;
        }
        return;
    }
    const auto [position, sum] = firstReaching(*font, text, target);
    if (position < text.size()) {
        index = static_cast<int32>(position);
        beam = sum;
    }
}

int32 fTextInput::wordStart(int32 position) const {
    // Left over word characters; from a non-word character the start is the one after it.
    auto start = static_cast<size_t>(position);
    // In "ab, cd" the comma at 2 gives 3. Callers that must not lose the character itself compare
    // the result with the position they passed.
    if (start < text.size() && !isWordByte(static_cast<unsigned char>(text[start])))
        return static_cast<int32>(nextCharacter(text, start));
    // Looks at the character before start, so a position at the end of the text or just behind a
    // word still finds that word's beginning.
    while (start > 0) {
        const size_t previous = previousCharacter(text, start);
        if (!isWordByte(static_cast<unsigned char>(text[previous])))
            break;
        start = previous;
    }
    return static_cast<int32>(start);
}

// Gives the position just behind the word: in "ab cd", 0 gives 2. From a non-word character or the
// end of the text it gives position back unchanged.
int32 fTextInput::wordEnd(int32 position) const {
    size_t end = static_cast<size_t>(position);
    while (end < text.size() && isWordByte(static_cast<unsigned char>(text[end])))
        end = nextCharacter(text, end);
    return static_cast<int32>(end);
}

// --- Keys ---

bool fTextInput::passesFilters(const char* bytes, size_t length) const {
    // The input is judged as a whole, byte by byte: one byte found in acceptCharacters is enough
    // to pass, and one found in rejectCharacters refuses it all. A filter that is not set lets
    // everything through.
    const std::string_view input(bytes, length);
    if (acceptCharacters && input.find_first_of(*acceptCharacters) == std::string_view::npos)
        return false;
    if (rejectCharacters && input.find_first_of(*rejectCharacters) != std::string_view::npos)
        return false;
    return true;
}

void fTextInput::insertInput(EditBuffer& buffer, const char* bytes, size_t length,
                             Pending& pending) {
    // Refused input leaves text, selection and modified untouched. The length limit keeps later
    // casts of positions to int32 within range.
    if (!passesFilters(bytes, length) || buffer.length() + length > kMaximumLength)
        return;
    // An empty selection may still lie where an earlier edit or click left it, so it is first
    // moved to the cursor. From there typing is the same as replacing a selection.
    if (selectionStart == selectionEnd)
        selectionStart = selectionEnd = static_cast<int32>(buffer.cursor());
    const auto start = static_cast<size_t>(selectionStart);
    // Erasing works backwards from the cursor, so the cursor goes to the selection's end first. In
    // "abcde" with 1 to 3 selected, typing X removes "bc", leaves the cursor at 1 and gives "aXde"
    // with the cursor at 2.
    buffer.moveTo(static_cast<size_t>(selectionEnd));
    buffer.eraseBefore(static_cast<size_t>(selectionEnd) - start);
    buffer.insert(bytes, length);
    // The cursor goes behind the first inserted character, which takes in stray continuation
    // bytes behind the input when it is the input's only one.
    size_t first = 1;
    while (first < length && isContinuation(static_cast<unsigned char>(bytes[first])))
        first++;
    if (first < length)
        buffer.moveTo(start + first);
    else
        buffer.skipContinuation();
    // The selection is left empty, because the cursor is drawn only while both ends are equal.
    selectionStart = selectionEnd = static_cast<int32>(start);
    modified = true;
    pending.ask(true);
}

bool fTextInput::handleInput(EditBuffer& buffer, const char* bytes, size_t length,
                             Pending& pending) {
    // Works on the buffer, the selection and modified only; text and cursor stay as they were
    // until finishEdit. The result says whether the field has used the key.
    const bool selected = selectionStart != selectionEnd;
    auto deleteSelection = [&] {
        // The cursor ends at selectionStart, where the gap closes, and the selection becomes empty
        // there.
        buffer.moveTo(static_cast<size_t>(selectionEnd));
        buffer.eraseBefore(static_cast<size_t>(selectionEnd - selectionStart));
        selectionEnd = selectionStart;
    };
    switch (static_cast<unsigned char>(bytes[0])) {
    case B_HOME:
    case B_PAGE_UP:
    case B_UP_ARROW:
        // Nothing is asked for when the cursor is already at the start, so the key causes no
        // redraw. A move that changes no text asks without force, which lets repositionCursor
        // redraw the cursor alone.
        if (buffer.cursor() != 0) {
            buffer.moveTo(0);
            pending.ask(false);
        }
        return true;
    case B_END:
    case B_PAGE_DOWN:
    case B_DOWN_ARROW:
        if (buffer.cursor() != buffer.length()) {
            buffer.moveTo(buffer.length());
            pending.ask(false);
        }
        return true;
    case B_INSERT:
    case B_TAB:
    case B_FUNCTION_KEY:
    case B_ESCAPE:
        // These keys are reported as unused and change nothing. paste ignores the result, so a tab
        // in pasted text is dropped.
        return false;
    case B_BACKSPACE:
        if (selected)
            deleteSelection();
        else
            buffer.eraseBefore(buffer.cursor() - buffer.previousBoundary());
        modified = true;
        pending.ask(true);
        return true;
    case B_DELETE:
        if (selected)
            deleteSelection();
        else
            buffer.eraseAfter(buffer.nextBoundary() - buffer.cursor());
        modified = true;
        pending.ask(true);
        return true;
    case B_LEFT_ARROW:
        // With a selection and the cursor not at its start, the key only drops the selection and
        // goes to that start: 2 to 5 selected with the cursor at 5 leaves it at 2, without a
        // further step. The redraw is forced because the highlight has to go.
        if (selected && static_cast<size_t>(selectionStart) != buffer.cursor()) {
            selectionEnd = selectionStart;
            buffer.moveTo(static_cast<size_t>(selectionStart));
            pending.ask(true);
        } else if (buffer.cursor() > 0) {
            buffer.moveTo(buffer.previousBoundary());
            pending.ask(false);
        }
        return true;
    case B_RIGHT_ARROW:
        // The mirror of the left arrow: the cursor goes to the end of the selection instead of one
        // character on.
        if (selected && static_cast<size_t>(selectionEnd) != buffer.cursor()) {
            selectionStart = selectionEnd;
            buffer.moveTo(static_cast<size_t>(selectionEnd));
            pending.ask(true);
        } else if (buffer.cursor() < buffer.length()) {
            buffer.moveTo(buffer.nextBoundary());
            pending.ask(false);
        }
        return true;
    case B_ENTER:
        // Only a changed value is reported, so a second Enter in a row does nothing. The text
        // comes from the buffer because the member still holds the value from before this edit.
        // modified is cleared first, so losing focus while the event is handled does not report it
        // again.
        if (modified) {
            modified = false;
            raiseValueChanged(buffer.text());
        }
        return true;
    default:
        insertInput(buffer, bytes, length, pending);
        return true;
    }
}

void fTextInput::raiseValueChanged(const std::string& value) {
    BMessage changed;
    changed.AddString(fFields::Value, value.c_str());
    processEvent(fEvents::TextValueChanged, &changed);
}

void fTextInput::finishEdit(EditBuffer& buffer, const Pending& pending) {
    // text and cursor have to be stored before repositionCursor, which measures with both.
    text = buffer.text();
    cursor = static_cast<int32>(buffer.cursor());
    if (pending.reposition)
        repositionCursor(pending.force);
}

bool fTextInput::keyDown(const char* bytes, long length) {
    // A disabled field reports the key as used without acting on it, while an empty or null input
    // is reported as unused.
    if (!getEnabled())
        return true;
    if (bytes == nullptr || length < 1)
        return false;
    EditBuffer buffer(text, static_cast<size_t>(cursor));
    Pending pending;
    const bool used = handleInput(buffer, bytes, static_cast<size_t>(length), pending);
    finishEdit(buffer, pending);
    return used;
}

void fTextInput::repositionCursor(bool force) {
    const double x = widthOf(text, static_cast<size_t>(cursor));
    const double width = textRectangle.getWidth();
    // If the cursor has left the visible part, the view is scrolled to put it near the middle.
    // With a width of 100 and an offset of 0, x = 150 lies beyond 99, so the offset becomes 150 -
    // 50.5 = 99.5. The lower limit of 0 keeps the text from moving away from the left edge.
    double offset = scrollOffset;
    if (x < scrollOffset || x > width - 1 + scrollOffset)
        offset = std::max(0.0, x - (width + 1) / 2);
    cursorVisible = true;
    // After a scroll or a changed text the whole text rectangle is out of date. Otherwise it is
    // enough to take the cursor off its old place and draw it at the new one.
    if (offset != scrollOffset || force) {
        cursorX = x;
        scrollOffset = offset;
        redrawTextRectangle();
        return;
    }
    // The old line has to go while cursorX still holds its place, so the assignment stands between
    // the two calls.
    drawCursor(true);
    cursorX = x;
    drawCursor(false);
}

// --- Clipboard ---

void fTextInput::copySelection() const {
    // The lock is tried last, so that none of the early returns leaves the clipboard locked.
    // Hidden text is not copied.
    if (hideInput || selectionStart == selectionEnd || !be_clipboard->Lock())
        return;
    be_clipboard->Clear();
    // Takes the smaller end as the start, so the length handed to the clipboard is not negative
    // whichever way round the ends are.
    const auto start = static_cast<size_t>(std::min(selectionStart, selectionEnd));
    const auto end = static_cast<size_t>(std::max(selectionStart, selectionEnd));
    be_clipboard->Data()->AddData(kClipboardType, B_MIME_TYPE, text.data() + start,
                                  static_cast<ssize_t>(end - start));
    be_clipboard->Commit();
    be_clipboard->Unlock();
}

void fTextInput::paste() {
    if (!be_clipboard->Lock())
        return;
    const void* data = nullptr;
    ssize_t size = 0;
    std::string pasted;
    // The data belongs to the clipboard's message, so the bytes are copied out before it is
    // unlocked. strnlen ends the copy at a null byte but does not read past size when there is
    // none.
    if (be_clipboard->Data()->FindData(kClipboardType, B_MIME_TYPE, &data, &size) == B_OK &&
        size > 0) {
        const auto* bytes = static_cast<const char*>(data);
        pasted.assign(bytes, strnlen(bytes, static_cast<size_t>(size)));
    }
    be_clipboard->Unlock();
    // Each character as typed; the text, the cursor and the display follow once at the end.
    EditBuffer buffer(text, static_cast<size_t>(cursor));
    Pending pending;
    // One character per call, since handleInput decides by the first byte and puts the cursor
    // behind the first character it inserts. Filters and length limit thus apply to each
    // character, and a newline acts as Enter and does not get into the text.
    for (size_t position = 0; position < pasted.size();) {
        const size_t next = nextCharacter(pasted, position);
        handleInput(buffer, pasted.data() + position, next - position, pending);
        position = next;
    }
    finishEdit(buffer, pending);
}

// --- Events ---

void fTextInput::messageReceived(unsigned long code, BMessage*) {
    switch (static_cast<uint32>(code)) {
    case fEvents::Copy:
        copySelection();
        return;
    case fEvents::Cut: {
        // The copy has to come before the deletion, which goes through the same path as the Delete
        // key and so marks the text as modified.
        copySelection();
        static constexpr char deleteKey[] = {static_cast<char>(B_DELETE), 0};
        EditBuffer buffer(text, static_cast<size_t>(cursor));
        Pending pending;
        handleInput(buffer, deleteKey, 1, pending);
        finishEdit(buffer, pending);
        return;
    }
    case fEvents::Paste:
        paste();
        return;
    case fEvents::TextInputTick:
        // A tick queued before the alarm stopped draws nothing.
        if (!blinkAlarm->getRunning())
            return;
        cursorVisible = !cursorVisible;
        drawCursor(false);
        return;
    case fEvents::TextInputDragTick:
        // tracking is cleared on release and on detaching, so a drag tick that arrives later
        // scrolls nothing.
        if (tracking)
            dragTick();
        return;
    default:
        return;
    }
}

// Scrolls while the button is held with the pointer beside the text. Each tick moves by half the
// pointer's distance from the edge, so pulling further away scrolls faster.
void fTextInput::dragTick() {
    const fPoint p = lastMousePoint;
    double offset = scrollOffset;
    if (p.x < textRectangle.left) {
        if (scrollOffset == 0)
            return;
        // With an offset of 30 and the pointer 20 left of the edge, the new offset is 20; it stops
        // at 0.
        offset = std::max(0.0, scrollOffset - (textRectangle.left - p.x) / 2);
    } else if (p.x > textRectangle.right) {
        const double whole = widthOf(text, text.size());
        // The greatest offset is the text's width less the margin. With a text 300 wide, an offset
        // of 280 and the pointer 40 beyond the edge, 300 is cut back to 290. A text no wider than
        // the margin is not scrolled, as its limit would not be above 0.
        if (whole <= kDragMargin || scrollOffset == whole - kDragMargin)
            return;
        offset = std::min(scrollOffset + (p.x - textRectangle.right) / 2, whole - kDragMargin);
    } else {
        return;
    }
    if (offset == scrollOffset)
        return;
    // The new offset has to be stored first, because updateHighlighting finds the character under
    // the pointer with it.
    scrollOffset = offset;
    updateHighlighting(p);
    redrawTextRectangle();
}

// --- Focus, activation, blinking ---

void fTextInput::updateBlinking() {
    // The cursor blinks only when all four conditions hold, so this is called after each change of
    // focus, activation or enabled state. It draws nothing itself. tracking keeps the alarm
    // stopped when focus arrives during a mouse press.
    const bool blink = getFocus() && getWindowActivated() && getEnabled() && !tracking;
    if (blink) {
        blinkAlarm->startAlarm();
        cursorVisible = true;
    } else {
        blinkAlarm->stopAlarm();
        cursorVisible = false;
    }
}

bool fTextInput::setFocus(bool focus) {
    if (!fObject::setFocus(focus))
        return false;
    updateBlinking();
    if (!focus) {
        // Leaving the field reports an edit that Enter has not reported yet. modified is cleared
        // first, so a handler that changes the focus again does not cause a second report.
        if (modified) {
            modified = false;
            raiseValueChanged(text);
        }
        // Drops the highlight before the redraw below.
        selectionStart = selectionEnd;
    }
    // The outline shows the change.
    redraw(getObjectFrame());
    return true;
}

bool fTextInput::setWindowActivated(bool activated) {
    if (!fObject::setWindowActivated(activated))
        return false;
    updateBlinking();
    redraw(getObjectFrame());
    return true;
}

void fTextInput::setEnabled(bool on) {
    fObject::setEnabled(on);
    if (blinkAlarm)
        updateBlinking();
}

void fTextInput::attachedToWindow(fWindow* window) {
    // The base class goes first, since setDefaultEvents adds no route while getWindow() is null.
    fObject::attachedToWindow(window);
    blinkAlarm->setSourceWindow(window);
    dragAlarm->setSourceWindow(window);
    setDefaultEvents();
}

void fTextInput::detachedFromWindow() {
    removeEventRoutes(fEvents::MouseButtonDown);
    // The alarms are stopped and tracking is cleared before the alarms lose their window, so a
    // tick still on its way finds nothing to do in messageReceived.
    blinkAlarm->stopAlarm();
    dragAlarm->stopAlarm();
    tracking = false;
    blinkAlarm->setSourceWindow(nullptr);
    dragAlarm->setSourceWindow(nullptr);
    fObject::detachedFromWindow();
}

namespace {

// A route from field to its window: action, target the window and source the field, each by
// name when it has one.
fEventRoute* focusRoute(const fObject& field, uint32 event, uint32 action) {
    auto* route = new fEventRoute(event);
    route->setAction(action);
    // The window is used without a test, so callers check getWindow() before they come here.
    fWindow* window = field.getWindow();
    if (window->getName() != nullptr)
        route->setTargetName(window->getName());
    else
        route->setTargetPointer(window);
    return route;
}

void setSource(fEventRoute& route, const fObject& field) {
    if (field.getName() != nullptr)
        route.setSourceName(field.getName());
    else
        route.setSourcePointer(&field);
}

} // namespace

void fTextInput::setDefaultEvents() {
    // Old routes for the event go first, so a second call does not add the focus request twice.
    // This also removes routes for MouseButtonDown that others have added to the field.
    removeEventRoutes(fEvents::MouseButtonDown);
    if (getWindow() == nullptr)
        return;
    fEventRoute* route = focusRoute(*this, fEvents::MouseButtonDown, fEvents::RequestFocus);
    addEventRoute(route);
    setSource(*route, *this);
}

void fTextInput::requestFocusChange(bool focus) {
    // Asks only for a real change. The field does not change its own focus but sends the window a
    // request; setFocus then does the work when it is called.
    if (focus == getFocus() || getWindow() == nullptr)
        return;
    // This route serves for a single message and is not added to the field, so the unique_ptr
    // deletes it on return.
    std::unique_ptr<fEventRoute> route(
        focusRoute(*this, fEvents::None, focus ? fEvents::RequestFocus : fEvents::ReleaseFocus));
    setSource(*route, *this);
    route->sendMessage(nullptr, getWindow());
}

// --- Mouse ---

bool fTextInput::mouseDown(long button, const fPoint& where, long clicks) {
    if (!getEnabled() || button != fPressTracking::kPrimaryButton)
        return true;
    // From here to mouseUp the cursor stands still: the blink alarm is stopped, and updateBlinking
    // does not restart it while tracking is set.
    tracking = true;
    blinkAlarm->stopAlarm();
    cursorVisible = true;
    drawCursor(false);
    lastMousePoint = where;
    int32 index = 0;
    double beam = 0;
    hitTest(where, index, beam);
    // anchor stays fixed for the whole drag, while updateHighlighting places the selection's two
    // ends around it.
    selectionStart = selectionEnd = anchor = index;
    selectionStartX = selectionEndX = beam;
    wordMode = false;
    const double whole = widthOf(text, text.size());
    switch (clicks) {
    case 1: {
        // Only a single click moves the cursor. A double or triple click changes the selection and
        // leaves the cursor where the first click put it.
        cursor = index;
        cursorX = beam;
        const double width = textRectangle.getWidth();
        // Brings the clicked place into view by the same rule as repositionCursor.
        if (beam < scrollOffset || beam > width - 1 + scrollOffset)
            scrollOffset = std::max(0.0, beam - (width + 1) / 2);
        break;
    }
    case 2:
        wordMode = true;
        // Word limits in hidden text would show where its words end, so a double click takes all
        // of it.
        if (hideInput) {
            selectionStart = 0;
            selectionStartX = 0;
            selectionEnd = static_cast<int32>(text.size());
            selectionEndX = whole;
        } else {
            const auto at = static_cast<size_t>(index);
            if (at < text.size() && !isWordByte(static_cast<unsigned char>(text[at]))) {
                // A non-word character is selected by itself.
                selectionEnd = static_cast<int32>(nextCharacter(text, at));
            } else {
                selectionStart = wordStart(index);
                selectionEnd = wordEnd(index);
            }
            // The positions may have moved away from the clicked place, so the edges are measured
            // again; drawing uses these and not the indexes.
            selectionStartX = widthOf(text, static_cast<size_t>(selectionStart));
            selectionEndX = widthOf(text, static_cast<size_t>(selectionEnd));
        }
        break;
    case 3:
        selectionStart = 0;
        selectionStartX = 0;
        selectionEnd = static_cast<int32>(text.size());
        selectionEndX = whole;
        break;
    default:
        break;
    }
    requestFocusChange(true);
    redrawTextRectangle();
    return true;
}

bool fTextInput::mouseUp(long button, const fPoint&, long) {
    if (button != fPressTracking::kPrimaryButton)
        return false;
    // The drag ends even when the field is not focused or enabled, so tracking and the drag alarm
    // are dealt with before the checks below.
    tracking = false;
    dragAlarm->stopAlarm();
    if (!getFocus() || !getWindowActivated() || !getEnabled())
        return false;
    // mouseDown stopped the blinking and updateBlinking held back during the drag, so it is
    // started again here.
    blinkAlarm->startAlarm();
    cursorVisible = true;
    redraw(getObjectFrame());
    return true;
}

void fTextInput::mouseMoved(const fPoint& where) {
    // Kept for the drag ticks, which bring no position of their own.
    if (tracking)
        lastMousePoint = where;
}

void fTextInput::mouseExited(const fPoint& where) {
    if (!tracking)
        return;
    // Outside the field the alarm takes over and goes on scrolling while the pointer rests;
    // mouseEntered stops it again.
    dragAlarm->startAlarm();
    updateHighlighting(where);
}

void fTextInput::mouseEntered(const fPoint& where) {
    if (!tracking)
        return;
    dragAlarm->stopAlarm();
    updateHighlighting(where);
}

void fTextInput::mouseWithin(const fPoint& where) {
    // On the border, inside the field but outside the text rectangle, the selection stays as it
    // is.
    if (tracking && textRectangle.contains(where))
        updateHighlighting(where);
}

void fTextInput::updateHighlighting(const fPoint& point) {
    int32 index = 0;
    double beam = 0;
    hitTest(point, index, beam);
    int32 start = 0, end = 0;
    double startX = 0, endX = 0;
    // The lower index becomes the start, so a drag in either direction gives an ordered pair.
    // cursorX serves as the anchor's edge, because the single click that began the drag set both
    // to the same place.
    if (anchor < index) {
        start = anchor;
        end = index;
        startX = cursorX;
        endX = beam;
    } else {
        start = index;
        end = anchor;
        startX = beam;
        endX = cursorX;
    }
    if (wordMode) {
        // Both ends grow to whole words: in "one two" with the anchor at 5 and the pointer at 1, 1
        // to 5 becomes 0 to 7. min is needed because wordStart gives the next character for a
        // non-word one.
        start = std::min(start, wordStart(start));
        end = std::max(end, wordEnd(end));
        // Happens when the anchor is on a non-word character. In "ab, cd" with the comma at 2 as
        // anchor, a drag to 0 would select 0 to 2; the end moves to 3, so the comma stays
        // selected.
        if (end == anchor)
            end = static_cast<int32>(nextCharacter(text, static_cast<size_t>(anchor)));
        startX = widthOf(text, static_cast<size_t>(start));
        endX = widthOf(text, static_cast<size_t>(end));
    }
    bool changed = false;
    // Edges are compared by their measured place, so moving the pointer within one character
    // redraws nothing.
    if (startX != selectionStartX) {
        selectionStartX = startX;
        selectionStart = start;
        changed = true;
    }
    if (endX != selectionEndX) {
        selectionEndX = endX;
        selectionEnd = end;
        changed = true;
    }
    if (changed)
        redrawTextRectangle();
}

// --- Drawing ---

void fTextInput::redrawTextRectangle() {
    redraw(textRectangle);
}

void fTextInput::drawCursor(bool erase) {
    // A selection takes the place of the cursor, so nothing is drawn while there is one.
    // preDrawObject comes last, because postDrawObject is called only after it has succeeded.
    if (selectionStart != selectionEnd || !textRectangle.isValid() ||
        !preDrawObject(fRegion(textRectangle), false))
        return;
    fDrawingContext& context = *getDrawingContext();
    // The cursor is taken away by drawing the same line in the background colour, either for the
    // dark half of a blink or when erase is asked for.
    context.setFrontColor(!cursorVisible || erase ? getBackgroundColor() : getTextColor());
    const fPoint top(textRectangle.left + cursorX - scrollOffset, textRectangle.top);
    // A cursor scrolled out of view lies outside the rectangle and is left out, so it does not run
    // over the outline.
    if (textRectangle.contains(top))
        context.drawLine(top, top + fPoint(0, textRectangle.getHeight() - 1), kSolid);
    postDrawObject();
}

void fTextInput::drawObject(const fRegion& region, bool remember) {
    // 1. The frame inside the borders, on whole pixels.
    fRectangle frame = getObjectFrame();
    frame = fRectangle(std::round(frame.left), std::round(frame.top), std::round(frame.right),
                       std::round(frame.bottom));
    frame.insetBy(getHorizontalBorder(), getVerticalBorder());
    if (!frame.isValid() || !preDrawObject(region, remember))
        return;
    fDrawingContext& context = *getDrawingContext();
    fWidgetDrawing::useBackgroundColor(context, *this);
    // 2. The background by the fill rule.
    if (fWidgetDrawing::fillsBackground(*this, remember))
        context.fillRectangle(frame, fDrawingContext::BackPattern);
    // 3. The bevel: white right and bottom, grey left and top.
    context.setFrontColor(kWhite);
    // The calls with one point go on from where the last line ended, so the order counts: right
    // edge down, bottom to the left, then left edge up and top to the right. The change of colour
    // falls at the bottom left corner.
    context.drawLine(frame.getRightTop(), frame.getRightBottom(), kSolid);
    context.drawLine(frame.getLeftBottom(), kSolid);
    context.setFrontColor(kBevelShadow);
    context.drawLine(frame.getLeftTop(), kSolid);
    context.drawLine(frame.getRightTop(), kSolid);
    // 4. The inner outline.
    fRectangle outline = frame;
    outline.insetBy(1, 1);
    // The keyboard colour needs an active window as well as focus, and both setFocus and
    // setWindowActivated redraw the frame for it.
    const bool focused = getFocus() && getWindowActivated();
    context.setFrontColor(focused ? fColor::KeyboardNavigation : kOutline);
    context.drawRectangle(outline, kSolid);
    // 5.
    if (getFocus() && getEnabled())
        drawCursor(false);
    // 6. The characters that can reach the text rectangle.
    fRegion clip(textRectangle);
    // The scrolled text may begin left of the rectangle or end beyond it, so drawing is cut to the
    // part of the rectangle that is being redrawn.
    clip.intersectWith(&region);
    context.setClippingRegion(clip);
    if (fFont* font = getFont()) {
        context.setFont(font);
        context.setFrontColor(getEnabled() ? getTextColor() : kDisabledText);
        const double visibleWidth = textRectangle.getWidth();
        // The text starts one pixel inside the rectangle, leaving room for the cursor at 0. With
        // left at 13 and an offset of 50, origin.x is -36.
        fPoint origin =
            textRectangle.getLeftTop() + fPoint(1, 0) + baselineOffset - fPoint(scrollOffset, 0);
        if (hiddenWidthApplies()) {
            const double advance = font->getTextWidth(replacementCharacter->c_str());
            const size_t count = characterCount(text.data(), text.size());
            // Replacement characters left of the rectangle are skipped whole.
            size_t first = advance > 0 ? static_cast<size_t>(std::max(
                                             0.0, std::floor((scrollOffset - 1) / advance) - 1))
                                       : 0;
            // The count skipped is one fewer than fits, so rounding cannot drop a character that
            // is partly visible. With an offset of 50 and an advance of 6, 49 / 6 gives 8 and 7
            // are skipped. The limit covers a text shorter than the scrolled distance.
            first = std::min(first, count);
            fPoint point = origin + fPoint(advance * static_cast<double>(first), 0);
            for (size_t index = first; index < count && point.x <= textRectangle.right; index++) {
                context.drawText(replacementCharacter->c_str(), point);
                point.x += advance;
            }
        } else {
            // From the first character reaching the rectangle to the first one starting
            // beyond it.
            const double left = textRectangle.left, right = left + visibleWidth;
            // left - origin.x is the scroll offset less 1, the place in the text that falls on the
            // rectangle's left edge. before puts the first character drawn where it would be if
            // the whole text were drawn.
            const auto [first, before] = firstReaching(*font, text, left - origin.x);
            const double x = origin.x + before;
            size_t end = first;
            double endX = x;
            // Measures only what is shown, so a long text costs no more here than a short one. The
            // last character may stick out on the right, where the clipping cuts it.
            while (end < text.size() && endX <= right) {
                const size_t next = nextCharacter(text, end);
                endX += font->getTextWidth(text.data() + end, static_cast<long>(next - end));
                end = next;
            }
            if (end > first)
                context.drawText(text.data() + first, static_cast<long>(end - first),
                                 fPoint(x, origin.y));
        }
    }
    // The clipping was for the text alone and is lifted before the selection; the band is cut to
    // the text rectangle by itself.
    context.setClippingRegion(static_cast<const fRegion*>(nullptr));
    // 7. The selection, inverted.
    if (selectionStart != selectionEnd) {
        // Both edges are kept in text coordinates, so the scroll offset is taken off here and
        // scrolling does not have to change them.
        const double from = std::min(selectionStartX, selectionEndX) - scrollOffset;
        const double to = std::max(selectionStartX, selectionEndX) - scrollOffset;
        fRectangle band(textRectangle.left + from, textRectangle.top, textRectangle.left + to,
                        textRectangle.bottom);
        band = band & textRectangle;
        // A selection scrolled wholly out of view leaves no valid band, and nothing is inverted.
        if (band.isValid())
            context.invertRectangle(band);
    }
    // 8.
    postDrawObject();
}

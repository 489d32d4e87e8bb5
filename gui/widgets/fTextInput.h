// A one-line entry field for UTF-8 text: a sunken frame around a text area with a blinking
// cursor, selection by the mouse (a click places the cursor, a double click takes a word, a
// triple click everything, a drag extends it and scrolls while the pointer is outside), the
// keys of the table below, character filters, hidden input with a replacement character, and
// copy, cut and paste through the system clipboard ("text/plain"). When the text was edited and
// Enter comes or the field loses the focus, it raises 'fTVC' with the whole text as the string
// "fValue" (hidden input too). Description files make it as "TextInput".
//
// Positions are byte indices; a character boundary is any byte that is not a continuation byte
// (0x80-0xBF). setText keeps the cursor, the selection and the anchor, each pulled back to the
// new length and to a character boundary; it does not redraw.
//
// Keys (first byte): Home, Page Up, Up: cursor to 0; End, Page Down, Down: to the end (both
// keep a selection); Insert, Tab, function keys and Escape are not used; Backspace and Delete
// delete the selection or the character before or at the cursor; Left and Right collapse a
// selection to its start or end, or step one character; Enter raises 'fTVC' when modified;
// every other byte is input: refused unless it holds a byte of the accept set (when set) and
// none of the reject set (when set), else it replaces the selection and the cursor goes behind
// its first character. A disabled field swallows every key.
//
// Paste handles the clipboard's text character by character as typed (so a pasted newline
// raises 'fTVC' with the text as it stands, a pasted tab is dropped), in time linear in the
// pasted bytes (moving over the text, as pasted Home and End keys do, costs what it moves), with
// one repositioning and one redraw at the end. Copy and cut put the selection on the clipboard,
// hidden input never; cut then acts as Delete.
//
// The blink alarm ('fTIC' every 500 ms) runs exactly while the field has the focus, its window
// is active, it is enabled and no mouse drag is under way; the drag alarm ('fTIM' every 50 ms)
// while a drag has the pointer outside. A tick that arrives after its alarm stopped does
// nothing. A focus change redraws the whole field, so the outline shows it. Drawing draws only
// the characters that can reach the text rectangle.
#pragma once

#include <memory>
#include <string>

#include "OptionalText.h"
#include "fAlarm.h"
#include "fObject.h"

namespace fEvents {

// The text was changed: the string "fValue" holds it whole.
inline constexpr uint32 TextValueChanged = 'fTVC';
inline constexpr uint32 TextInputTick = 'fTIC';
inline constexpr uint32 TextInputDragTick = 'fTIM';

} // namespace fEvents

class fTextInput : public fObject {
public:
    // Empty text, the plain font, white background, vertical weight 0, at least as wide as
    // minimumWidthText (null: no minimum); both alarms made, neither started. The prototype's
    // instances pass "Langer Text".
    explicit fTextInput(const char* minimumWidthText);
    explicit fTextInput(fClassInfoDummy1);
    explicit fTextInput(fClassInfoDummy2 tag);
    ~fTextInput() override;

    fClassInfo* createInstance() const override;
    VORN_ABSTRACT_CLASS_INFO(fTextInput, fObject)
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    // --- Added operations, in the slot order of the class's interface ---
    // Replaces the object's route on 'fMBD' with one asking the window for the focus.
    virtual void setDefaultEvents();
    // The cursor line in the text colour, or with erase (or while blinked off) in the
    // background; only without a selection.
    virtual void drawCursor(bool erase);
    // Asks the window to give (or take) the focus, unless the field is in that state already.
    virtual void requestFocusChange(bool focus);
    virtual void setText(const char* text);
    virtual const char* getText() const;
    // Null removes the set.
    virtual void setAcceptCharacters(const char* characters);
    virtual const char* getAcceptCharacters() const;
    virtual void setRejectCharacters(const char* characters);
    virtual const char* getRejectCharacters() const;
    // Null is ignored; otherwise stored and updateIfNeeded.
    virtual void setMinimumWidthText(const char* text);
    // On without a replacement character sets it to "*".
    virtual void setHideInput(bool hide);
    virtual bool getHideInput() const;
    virtual void setReplacementCharacter(const char* character);
    virtual const char* getReplacementCharacter() const;

    // --- Overrides ---
    void recalculateSizeLimits() override;
    void setSize(const fPoint& size) override;
    void setPosition(const fPoint& position) override;
    void setEnabled(bool enabled) override;
    void setFont(const fFont* font) override;
    bool mouseDown(long button, const fPoint& where, long clicks) override;
    bool mouseUp(long button, const fPoint& where, long clicks) override;
    void mouseEntered(const fPoint& where) override;
    void mouseWithin(const fPoint& where) override;
    void mouseExited(const fPoint& where) override;
    void mouseMoved(const fPoint& where) override;
    bool setFocus(bool focus) override;
    bool keyDown(const char* bytes, long length) override;
    void messageReceived(unsigned long code, BMessage* message) override;
    void attachedToWindow(fWindow* window) override;
    void detachedFromWindow() override;
    bool setWindowActivated(bool activated) override;
    void drawObject(const fRegion& region, bool remember) override;

    // --- Plain operations ---
    int32 getCursor() const { return cursor; }
    int32 getSelectionStart() const { return selectionStart; }
    int32 getSelectionEnd() const { return selectionEnd; }
    double getScrollOffset() const { return scrollOffset; }
    double getCursorX() const { return cursorX; }
    bool getModified() const { return modified; }
    bool getTracking() const { return tracking; }
    bool getCursorVisible() const { return cursorVisible; }
    fRectangle getTextRectangle() const { return textRectangle; }
    const fAlarm& getBlinkAlarm() const { return *blinkAlarm; }
    const fAlarm& getDragAlarm() const { return *dragAlarm; }

private:
    class EditBuffer;
    struct Pending;

    // The key table for one character: whether it was used; the edit goes into buffer and
    // pending collects what to redraw.
    bool handleInput(EditBuffer& buffer, const char* bytes, size_t length, Pending& pending);
    void insertInput(EditBuffer& buffer, const char* bytes, size_t length, Pending& pending);
    bool passesFilters(const char* bytes, size_t length) const;
    // Applies buffer's text and what pending asks for.
    void finishEdit(EditBuffer& buffer, const Pending& pending);
    void raiseValueChanged(const std::string& value);

    void repositionCursor(bool force);
    // Width of the first bytes of text (hidden width with hidden input).
    double widthOf(const std::string& value, size_t bytes) const;
    // Hit test: the index before which point.x falls and the beam x there.
    void hitTest(const fPoint& point, int32& index, double& beam) const;
    void updateHighlighting(const fPoint& point);
    int32 wordStart(int32 position) const;
    int32 wordEnd(int32 position) const;
    bool hiddenWidthApplies() const;

    void copySelection() const;
    void paste();
    void dragTick();
    // Starts or stops the blink alarm by the rule above.
    void updateBlinking();
    void redrawTextRectangle();
    void recomputeTextRectangle();

    OptionalText acceptCharacters;
    OptionalText rejectCharacters;
    OptionalText minimumWidthText;
    std::string text;
    fPoint baselineOffset;
    fRectangle textRectangle;
    bool modified = false;
    bool tracking = false;
    fPoint lastMousePoint;
    double selectionStartX = 0;
    int32 selectionStart = 0;
    double selectionEndX = 0;
    int32 selectionEnd = 0;
    bool wordMode = false;
    int32 anchor = 0;
    bool hideInput = false;
    OptionalText replacementCharacter;
    bool cursorVisible = true;
    int32 cursor = 0;
    double scrollOffset = 0;
    double cursorX = 0;
    std::unique_ptr<fAlarm> blinkAlarm;
    std::unique_ptr<fAlarm> dragAlarm;
};

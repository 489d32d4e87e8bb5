// A passive display of one or more lines of text, one above the other, in a font that is never
// rotated: the status texts and counters of the programs' windows, found by name and changed
// with setText and setValue. Description files make it as "Label" (no lines).
//
// Size. With a font, the text size is the widest line's width by the number of lines times the
// line height (ascent + descent + leading), widened to the minimum-width text measured as (its
// width, ascent) while the label has a drawing context; no lines give (5, 5). Minimum and
// preferred size are that content, the maximum content (4000, 4000).
//
// Changing the text keeps the label's size when it can: against the size last given to setSize
// (borders included), a text that grew on either axis asks for a layout (updateIfNeeded); one
// that shrank to under 70 % on either axis does so only in shrink mode; otherwise the label asks
// its drawing context to redraw its frame later (forceRedraw), keeping its size.
//
// Drawing fills the frame inset by the borders with the background, then draws each line from
// the position plus the borders and the first baseline (ascent) down by the line height, in the
// text colour, or (120, 120, 120) when disabled; horizontal alignment 1 and 2 move each line by
// (width − line width) / 2 or width − line width, vertical alignment 1 and 2 the block by
// (height − text height) / 2 or height − text height, against the full object size. Other
// alignment values act as 0. Any text is shown whole.
//
// Script methods: "Line" (string: addLine), "Text" (string), "Value" (integer), "Shrink" (bool),
// "MinimumWidthText" (string). The event 'fVST' sets the value from a double "fValue"
// (truncated toward zero; NaN and the infinities change nothing, numbers beyond the range of
// long are clamped) and then the text from a string "fValue"; it is handled also without a
// message. A label never takes the focus.
#pragma once

#include <string>

#include "OptionalText.h"
#include "fObject.h"
#include "fTemplateList.h"

class fLabel : public fObject {
public:
    // One line: its text and its width in the label's font, measured at every size calculation
    // (0 until then).
    class fLine {
    public:
        explicit fLine(std::string text) : text(std::move(text)) {}
        const char* getText() const { return text.c_str(); }
        double getWidth() const { return width; }
        void setWidth(double newWidth) { width = newWidth; }

    private:
        std::string text;
        double width = 0;
    };

    // A label showing text split into lines (null: no line).
    explicit fLabel(const char* text);
    // A label showing the value.
    explicit fLabel(long value);
    explicit fLabel(fClassInfoDummy1);
    explicit fLabel(fClassInfoDummy2 tag);
    ~fLabel() override;

    VORN_ABSTRACT_CLASS_INFO(fLabel, fObject)
    // A label without lines.
    fClassInfo* createInstance() const override;
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    // --- Added operations, in the slot order of the class's interface ---
    // The plain font (through setFont), shrink mode off, no minimum-width text, the limits.
    virtual void initializeObject();
    // Stored only.
    virtual void setShrinkMode(bool shrink);
    // Null is ignored; otherwise a copy is kept and the limits updated (updateIfNeeded).
    virtual void setMinimumWidthText(const char* text);
    // Appends one line holding the text unchanged (newlines and all), then updateIfNeeded.
    // Null is ignored.
    virtual void addLine(const char* text);
    // Replaces every line: the text cut at each '\n', the piece after the last one a line too
    // (so "" is one empty line and "x\n" two lines); null leaves no line. See the top.
    virtual void setText(const char* text);
    // setText of the value as "%ld" writes it.
    virtual void setValue(long value);

    // --- Overrides ---
    void recalculateSizeLimits() override;
    // Also remembers the size given, against which text changes are judged.
    void setSize(const fPoint& size) override;
    // fObject's, then the label's own font is turned upright (rotation 0, shear 90), then
    // updateIfNeeded.
    void setFont(const fFont* font) override;
    // Refused: false.
    bool setFocus(bool focus) override;
    // 'fVST' as above; other codes as fObject.
    bool dispatchMessage(unsigned long code, BMessage* message) override;
    void drawObject(const fRegion& region, bool remember) override;

    // --- Plain operations ---
    fPoint getTextSize() const { return textSize; }
    fPoint getFirstBaselineOffset() const { return firstBaselineOffset; }
    unsigned long getLineCount() const { return lines.getLength(); }
    // Null past the last line.
    const fLine* getLine(unsigned long index) const { return lines.getItem(index); }
    bool getShrinkMode() const { return shrinkMode; }
    const char* getMinimumWidthText() const { return textOf(minimumWidthText); }
    fPoint getCurrentSize() const { return currentSize; }

private:
    // Measures every line into the text size and first baseline offset; false, both (0, 0),
    // without a font.
    bool measureLines();
    // size widened to the minimum-width text, while the label has a font and a drawing context.
    fPoint widenedToMinimumWidthText(fPoint size);
    double lineHeight();

    fPoint textSize;
    fPoint firstBaselineOffset;
    fTemplateList<fLine> lines{true};
    bool shrinkMode = false;
    OptionalText minimumWidthText;
    fPoint currentSize;
};

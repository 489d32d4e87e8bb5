// A passive display of exactly one line of text in a font that may be rotated and sheared,
// sized to the box the turned text covers: the servers' captions and counters. Description
// files make it as "String" (text "").
//
// Size, for a font of rotation r and shear s (degrees), text width w and the font's ascent a,
// descent d and leading l: the box around the corners (0, −(d + l)) and (w, −(d + l)) turned by
// r, and (0, a) and (w, a) each slanted by 90 − s about the origin with the height kept at a
// and then turned by r (y up). The size is the box's width and height plus one each, and the
// baseline offset, where the text's drawing point lies in it, (−left, top − 1) in those
// coordinates; upright text of width w is (w + 1, a + d + l + 1) with the offset (0, a − 1).
// The limits are that size widened to the minimum-width text's box, maximum content (4000,
// 4000); without a font (5, 5).
//
// Changing the text: a text that grew on either axis against the size last given to setSize,
// or (in shrink mode) shrank to under 70 % on either axis, asks for a layout
// (updateIfNeeded); afterwards the string asks its drawing context to redraw its frame later
// (forceRedraw) in every case.
//
// Drawing fills the frame inset by the borders with the background unless the tree is drawn
// after a layout (the remember flag) and the string has a parent of the same background colour;
// then it draws the text in its own font, turned and slanted, at the position plus the borders
// and the baseline offset, moved as a label's lines by the alignments (the full size against the
// text's box), in the text colour or (120, 120, 120) when disabled.
//
// Script methods: "Text" (string), "Value" (integer), "Shrink" (bool), "MinimumWidthText"
// (string). The event 'fVST' sets the value from a double "fValue" as a label does and ignores a
// string "fValue"; it is handled also without a message. A string never takes the focus.
#pragma once

#include <string>

#include "OptionalText.h"
#include "fObject.h"

class fString : public fObject {
public:
    // Shows a copy of text ("" for null).
    explicit fString(const char* text);
    // Shows the value as "%ld" writes it.
    explicit fString(long value);
    explicit fString(fClassInfoDummy1);
    explicit fString(fClassInfoDummy2 tag);
    ~fString() override;

    VORN_ABSTRACT_CLASS_INFO(fString, fObject)
    // A string showing "".
    fClassInfo* createInstance() const override;
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    // --- Added operations, in the slot order of the class's interface ---
    // A copy of the plain font (keeping its rotation and shear), shrink mode off, no
    // minimum-width text, the limits.
    virtual void initializeObject();
    // Stored only.
    virtual void setShrinkMode(bool shrink);
    // Null is ignored and leaves the text as it was; see the top.
    virtual void setText(const char* text);
    // setText of the value as "%ld" writes it.
    virtual void setValue(long value);
    // Null is ignored; otherwise a copy is kept and the limits updated (updateIfNeeded).
    virtual void setMinimumWidthText(const char* text);

    // --- Overrides ---
    void recalculateSizeLimits() override;
    // Also remembers the size given, against which text changes are judged.
    void setSize(const fPoint& size) override;
    // Refused: false.
    bool setFocus(bool focus) override;
    // 'fVST' as above; other codes as fObject.
    bool dispatchMessage(unsigned long code, BMessage* message) override;
    void drawObject(const fRegion& region, bool remember) override;

    // --- Plain operations ---
    const char* getText() const { return text.c_str(); }
    fPoint getTextSize() const { return textSize; }
    fPoint getBaselineOffset() const { return baselineOffset; }
    bool getShrinkMode() const { return shrinkMode; }
    const char* getMinimumWidthText() const { return textOf(minimumWidthText); }
    fPoint getCurrentSize() const { return currentSize; }

private:
    // The box of text in the string's font and where its drawing point lies in it; false
    // without a font.
    bool measure(const char* text, fPoint& size, fPoint& offset);
    // size widened to the minimum-width text's box when one is set. (An unset one would
    // measure as "", whose box lies inside every text's.)
    fPoint widenedToMinimumWidthText(fPoint size);

    fPoint baselineOffset;
    fPoint textSize;
    bool shrinkMode = false;
    std::string text;
    OptionalText minimumWidthText;
    fPoint currentSize;
};

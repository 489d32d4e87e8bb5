// A horizontal progress bar: a sunken frame with a grey track in which a bar in the gauge
// colour shows value / total as a whole percentage, the whole bar in the full colour when the
// value exceeds the total. The clients' progress displays, found by name. Description files
// make it as "Gauge" (total 100).
//
// The percentage is 100 for a total of 0, else value × 100 / total truncated toward zero,
// computed in 64 bits and clamped to the 32-bit range (so 30,000,000 of 60,000,000 is 50); above
// 100 it is drawn as 100 in the full colour. Drawing, in the frame inset by the borders (the
// background is not filled): a black line from the bottom-left corner up to the top-left and on
// to the top-right corner, a white one on down to the bottom-right and back to the bottom-left
// corner; the track inside them filled in (192, 192, 192); the bar the track with its right edge
// at left + percentage × (track width − 1) / 100, filled in the bar colour. So 0 % paints the
// track's leftmost column, and a negative percentage hands the context a bar whose right edge
// lies left of its left one, which draws nothing.
//
// Script methods: "BarHeight" (number), "Values" (value and total), "Value", "TotalValue"
// (integers), "GaugeColor" and "FullColor" (four unsigned integers: red, green, blue, alpha, each
// keeping its low byte). The event 'fVST' sets the value from a double "fValue" (truncated toward
// zero and clamped to the 32-bit range; NaN and the infinities change nothing) or else from a
// string "fValue" read whole as a decimal number in the C locale, which counts only when it is
// finite and not zero: the string "0" changes nothing, the double 0 sets 0. Other codes, and
// 'fVST' without a message, are dropped. A gauge never takes the focus.
#pragma once

#include "SupportDefs.h"
#include "fObject.h"

class fGauge : public fObject {
public:
    // Value 0, the total, the platform's keyboard-navigation colour as it is now as gauge
    // colour, red as full colour; vertical weight 0; content limits minimum (10, 7), preferred
    // (100, 7), maximum (4000, 4000).
    explicit fGauge(long total);
    fGauge(fColor gaugeColor, long total);
    explicit fGauge(fClassInfoDummy1);
    explicit fGauge(fClassInfoDummy2 tag);
    ~fGauge() override;

    VORN_ABSTRACT_CLASS_INFO(fGauge, fObject)
    // A gauge of total 100.
    fClassInfo* createInstance() const override;
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    // --- Added operations, in the slot order of the class's interface ---
    // The preferred content becomes (preferred width as it is, height + 2) and the limits are
    // updated (updateIfNeeded); a negative or non-finite height is ignored.
    virtual void setBarHeight(double height);
    // These store and redraw the object frame at once.
    virtual void setValues(long value, long total);
    virtual void setValue(long value);
    virtual void setTotalValue(long total);
    // An equal colour changes nothing; another is stored and the frame redrawn.
    virtual void setGaugeColor(const fColor& color);
    virtual void setGaugeColor(unsigned char red, unsigned char green, unsigned char blue,
                               unsigned char alpha);
    // Stored only; shows at the next redraw.
    virtual void setFullColor(unsigned char red, unsigned char green, unsigned char blue,
                              unsigned char alpha);

    // --- Overrides ---
    // Nothing: the limits stay as the constructor and setBarHeight set them.
    void recalculateSizeLimits() override;
    // Refused: false.
    bool setFocus(bool focus) override;
    // 'fVST' as above.
    void messageReceived(unsigned long code, BMessage* message) override;
    void drawObject(const fRegion& region, bool remember) override;

    // --- Plain operations ---
    int32 getValue() const { return value; }
    int32 getTotalValue() const { return total; }
    fColor getGaugeColor() const { return gaugeColor; }
    fColor getFullColor() const { return fullColor; }
    // The percentage shown, as above (may exceed 100 or be negative).
    int32 getPercentage() const;

private:
    void initializeGauge(fColor color, long initialTotal);
    void redrawFrame();

    fColor gaugeColor{0, 0, 0, 0};
    fColor fullColor{0, 0, 0, 0};
    int32 total = 0;
    int32 value = 0;
};

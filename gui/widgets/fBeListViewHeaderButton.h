// The flat button a vertical list view shows above a column, with the column's name. A click
// raises 'fBUT'; holding the primary button on it for the alarm time (250 ms), or moving the
// pointer while it is held, starts a drag of an image of the button carrying an empty message.
// Nothing in the library receives either. It draws itself; its prototype is registered under
// the look's style "fBe" ("ListViewHeaderButton").
//
// Flags: "pressed" is the button's tracking flag (a primary press is held) and "inside" its
// pressed flag (drawn pressed, darker). The hold alarm's tick ('Plop') starts the drag only
// while the press is still held: a tick queued before the release does nothing.
//
// Traces on standard error: "fBeListViewHeaderButton::newDrawObject() ok" or "... fail!" at the
// end of each newDrawObject.
//
// Script method: "UnderScoreMode" (an integer: setUnderScoreMode); the rest are fButton's.
#pragma once

#include <memory>

#include "fButton.h"

class BView;
class fAlarm;

class fBeListViewHeaderButton : public fButton {
public:
    enum UnderScoreMode : long { NoUnderline = 0, SolidUnderline = 1, DottedUnderline = 2 };

    fBeListViewHeaderButton();
    // The text ("" for null), then initObject.
    explicit fBeListViewHeaderButton(const char* text);
    explicit fBeListViewHeaderButton(fClassInfoDummy1);
    explicit fBeListViewHeaderButton(fClassInfoDummy2 tag);
    // Deletes the alarm.
    ~fBeListViewHeaderButton() override;

    VORN_CLASS_INFO(fBeListViewHeaderButton, fButton)
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    // --- Added operations, in the slot order of the class's interface ---
    // Marks the drag started and drags an image of the button (newDrawObject into a bitmap)
    // with an empty message from the press point. The platform takes the bitmap; the message
    // and the image around the bitmap are freed here.
    virtual void startDragging();
    // Stored; drawn as a line under the text (1 solid, 2 dotted).
    virtual void setUnderScoreMode(UnderScoreMode mode);
    virtual UnderScoreMode getUnderScoreMode() const;
    // Draws the button translucent into view (a bitmap's), in view coordinates; needs a valid
    // inner frame and the view's window, whose lock it takes. Writes the trace.
    virtual void newDrawObject(BView* view, bool unused);

    // --- Overrides ---
    // With a font: its size becomes 9; h := ascent + descent + leading; minimum = preferred =
    // (text width + width of "M", h + 4), maximum (4000, h + 4). Without: (10, 10), (10, 10),
    // (4000, 4000).
    void recalculateSizeLimits() override;
    // The frame inset by the borders and fVerticalListView::fResizerButtonInset sideways.
    fObject* containsPoint(const fPoint& point) const override;
    bool mouseDown(long button, const fPoint& where, long clicks) override;
    bool mouseUp(long button, const fPoint& where, long clicks) override;
    // Nothing.
    void mouseEntered(const fPoint& where) override;
    void mouseExited(const fPoint& where) override;
    // While a press is held and no drag has started: startDragging.
    void mouseMoved(const fPoint& where) override;
    // Does nothing: false.
    bool setFocus(bool focus) override;
    // Ignore the key: false.
    bool keyDown(const char* bytes, long length) override;
    bool keyUp(const char* bytes, long length) override;
    // 'Plop', the alarm's tick; other codes as fObject.
    bool dispatchMessage(unsigned long code, BMessage* message) override;
    void drawObject(const fRegion& region, bool remember) override;

    // Drag flags cleared, press point (0, 0), borders 0, vertical weight 0, background
    // (216, 216, 216), the limits, an alarm of 250 ms.
    void initObject();
    // Replaces the alarm by one that sends 'Plop' to the button once, time microseconds after
    // it starts.
    void setAlarmTime(long long time);

    bool getDragStarted() const { return dragStarted; }
    fPoint getPressPoint() const { return pressPoint; }
    fAlarm* getAlarm() const { return alarm.get(); }

private:
    std::unique_ptr<fAlarm> alarm;
    bool dragStarted = false;
    fPoint pressPoint;
    UnderScoreMode underlineMode = NoUnderline;
};

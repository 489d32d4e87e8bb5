// The scroll bar model: a value range, the part of it shown at once (visible) and the knob
// position, moved by page clicks, arrow-button actions and knob drags, each change reported as
// 'fSVC' with the double "fValue". The class is abstract: the look add-on's bars compute the
// knob rectangle (recalculateKnobFrame), lay out the track and the arrow buttons in setSize and
// draw; the two axis classes add the size limits and the mouse handling.
//
// Range rules, s the direction, m minimum, M maximum, v visible, k knob position: s is −1
// exactly while M < m, else +1; when |M − m| ≤ v, v becomes |M − m| and the bar is disabled,
// otherwise enabled (setMinimum, setMaximum, setVisible); k lies in [m, M − v] for s = +1 and in
// [M + v, m] for s = −1. Non-finite arguments to the setters are ignored.
//
// Events taken (route actions): 'fSSD' and 'fSSI' move k by ∓ s × small jump, 'fSBD' and 'fSBI'
// by ∓ s × big jump, except that while the page alarm runs and the last mouse point lies in the
// knob they stop the alarm instead; 'fSVC' with a double "fValue" calls valueChanged. A page
// action sent by an alarm ("fEvent" 'fALM') that no longer runs is dropped, as is an arrow
// action from the alarm of an arrow button ("fSourcePointer") that no longer runs or is gone:
// nothing pages or steps after the release.
//
// The page alarm and the arrows' repeat alarms stop when the bar is disabled, leaves its window
// or is destroyed, so a lost release cannot scroll on. Arrow buttons (slots 0 to 3, owned) get
// the bar's enabled and activation state, window, drawing context and moves; containsPoint and
// findObject look into them. Scroll bars never take the focus.
#pragma once

#include <array>
#include <memory>

#include "fAlarm.h"
#include "fObject.h"

class fScrollBarButton;

namespace fEvents {

// The bar's value changed: a double "fValue" with the new knob position.
inline constexpr uint32 ScrollValueChanged = 'fSVC';
inline constexpr uint32 ScrollPageBack = 'fSBD';
inline constexpr uint32 ScrollPageForward = 'fSBI';
inline constexpr uint32 ScrollStepBack = 'fSSD';
inline constexpr uint32 ScrollStepForward = 'fSSI';
// The event of the routes that repeating widgets' alarms send.
inline constexpr uint32 AlarmFired = 'fALM';

} // namespace fEvents

class fScrollBar : public fObject {
public:
    // The model's defaults; the page alarm's route (event 'fALM', source and target the bar,
    // action set at each page click) fires every 50 ms after a first 250 ms; not started.
    fScrollBar();
    // The base part of a look class's prototype: empty rectangles and nothing else.
    explicit fScrollBar(fClassInfoDummy2 tag);
    // Deletes the page alarm and every arrow button.
    ~fScrollBar() override;

    VORN_ABSTRACT_CLASS_INFO(fScrollBar, fObject)

    // --- Added operations, in the slot order of the class's interface ---
    // Sets knobFrame from trackFrame and the range.
    virtual void recalculateKnobFrame() = 0;
    // An equal value changes nothing; then the range rules, k pulled into range silently,
    // the knob recomputed and the old and new knob redrawn.
    virtual void setMinimum(double minimum);
    virtual double getMinimum() const;
    virtual void setMaximum(double maximum);
    virtual double getMaximum() const;
    // x ≤ 0 is ignored; a k outside the new range moves through setKnobPosition (raising
    // 'fSVC').
    virtual void setVisible(double visible);
    virtual double getVisible() const;
    // Clamped to the knob range; a change is stored, redrawn and raised as 'fSVC'.
    virtual void setKnobPosition(double position);
    virtual double getKnobPosition() const;
    virtual void setSmallJump(double jump);
    virtual double getSmallJump() const;
    virtual void setBigJump(double jump);
    virtual double getBigJump() const;
    // Called with "fValue" of every 'fSVC' the bar receives; nothing here.
    virtual void valueChanged(double value);

    // --- Overrides ---
    // Nothing: the look sets the limits.
    void recalculateSizeLimits() override;
    void setPosition(const fPoint& position) override;
    void setEnabled(bool enabled) override;
    fObject* containsPoint(const fPoint& point) const override;
    bool setFocus(bool focus) override;
    void messageReceived(unsigned long code, BMessage* message) override;
    void setDrawingContext(fDrawingContext* context) override;
    void attachedToWindow(fWindow* window) override;
    void detachedFromWindow() override;
    bool setWindowActivated(bool activated) override;
    bool findObject(const fObject* object) const override;
    fObject* findObject(const char* name) const override;
    bool upFindObject(const fObject* object, const fObject* from) const override;
    fObject* upFindObject(const char* name, const fObject* from) const override;

    // --- Plain operations ---
    double getDirection() const { return direction; }
    // Relative to the bar's position.
    fRectangle getKnobFrame() const { return knobFrame; }
    fRectangle getTrackFrame() const { return trackFrame; }
    bool getDragging() const { return dragging; }
    const fAlarm& getPageAlarm() const { return *pageAlarm; }
    fScrollBarButton* getArrowButton(int index) const;
    double getMinimumKnobSize() const { return minimumKnobSize; }
    bool getDoubleArrows() const { return doubleArrows; }
    bool getKnobAtMinimum() const { return knobAtMinimum; }

    static constexpr int kArrowSlots = 4;

protected:
    enum class Axis { Horizontal, Vertical };

    // The axis classes' mouse handling, along axis.
    bool pressBar(long button, const fPoint& point, Axis axis);
    bool releaseBar(long button);
    void moveBar(const fPoint& point, Axis axis);

    // The old and new knob, moved by the bar's position, redrawn; invalid ones left out.
    void redrawKnob(const fRectangle& oldKnob);

    fRectangle knobFrame;
    fRectangle trackFrame;
    double minimum = 0;
    double maximum = 100;
    double direction = 1;
    double visible = 10;
    double knobPosition = 0;
    double smallJump = 1;
    double bigJump = 10;
    bool dragging = false;
    fPoint lastMousePoint; // window coordinates
    // The look's state: filled from the platform settings, read by its layout and drawing.
    double minimumKnobSize = 15;
    bool doubleArrows = true;
    bool knobAtMinimum = false;
    std::array<std::unique_ptr<fScrollBarButton>, kArrowSlots> arrowButtons;

private:
    // The direction from the range, then the visible rule.
    void applyRangeRules();
    // visible against |M − m|: clamped and disabled when it reaches it, else enabled.
    double clampVisible(double wanted);
    double clampedKnob(double position) const;
    // Whether an action of code in message comes from an alarm that stopped since.
    bool fromStoppedAlarm(uint32 code, const BMessage* message) const;
    void stopAlarms();

    std::unique_ptr<fAlarm> pageAlarm;
};

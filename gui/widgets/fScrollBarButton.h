// The arrow button of a scroll bar: a bitmap button whose repeat alarm sends its action to the
// bar every 50 ms after a first 200 ms while the primary button holds it (also with the pointer
// outside it); the look adds a route on 'fBUT' with the same action, so a short click steps once
// and a held press repeats. Description files make the alarm-less form as "ScrollBarButton".
//
// The alarm starts when fButton takes the press and stops on any release of button 1, when the
// button is disabled, leaves its window or is destroyed. It draws its disabled image when
// disabled or in an inactive window, else its active image while pressed and its passive one
// otherwise. It never takes the focus.
#pragma once

#include <memory>

#include "fAlarm.h"
#include "fBitmapButton.h"

class fScrollBarButton : public fBitmapButton {
public:
    // No repeat alarm.
    fScrollBarButton();
    // Adopts the three images; the repeat alarm's route: event 'fALM', source the button,
    // target the target, action the action.
    fScrollBarButton(long action, const fObject* target, fImage* passive, fImage* active,
                     fImage* disabled);
    explicit fScrollBarButton(fClassInfoDummy1);
    explicit fScrollBarButton(fClassInfoDummy2 tag);
    // Deletes the alarm, then the images.
    ~fScrollBarButton() override;

    VORN_CLASS_INFO(fScrollBarButton, fBitmapButton)

    bool mouseDown(long button, const fPoint& where, long clicks) override;
    bool mouseUp(long button, const fPoint& where, long clicks) override;
    bool setFocus(bool focus) override;
    void setEnabled(bool enabled) override;
    void attachedToWindow(fWindow* window) override;
    void detachedFromWindow() override;
    void drawObject(const fRegion& region, bool remember) override;

    // Null for the alarm-less form.
    const fAlarm* getRepeatAlarm() const { return repeatAlarm.get(); }

private:
    void stopRepeating();

    std::unique_ptr<fAlarm> repeatAlarm;
};

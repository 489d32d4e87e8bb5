// The abstract frame: a one-child container that also holds a caption and a label object, shown
// in its border. The label takes part in everything the child does (window attachment, drawing
// context, enabling, activation, mouse movements, hit tests, searches, moves); the look
// add-on's subclass computes the border's size limits, places child and label and draws, and
// description files get that subclass for "Frame".
//
// The frame never takes the focus. Its own recalculateSizeLimits copies the label's limits
// (without a label it changes nothing) and its setText does not recompute them: the look
// replaces both.
//
// Script methods: "Text" (string: setText), "Label" (an fObject: setLabel; any other object
// makes the result invalid and leaves the label as it is), then fContainer's "Child".
#pragma once

#include <memory>

#include "OptionalText.h"
#include "fContainer.h"

class fFrame : public fContainer {
public:
    // No caption, no label.
    fFrame();
    // The base part of a look class's prototype: nothing is set up.
    explicit fFrame(fClassInfoDummy2 tag);
    // Frees the caption and deletes the label, then the child.
    ~fFrame() override;

    VORN_ABSTRACT_CLASS_INFO(fFrame, fContainer)
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    // --- Added operations, in the slot order of the class's interface ---
    // A copy of text (null: no caption), then the whole frame redrawn at once.
    virtual void setText(const char* text);
    // Deletes the label held (detached from the window first when the frame has one) and
    // adopts label (null allowed): its parent becomes the frame, its enabled and activation
    // state and drawing context the frame's, and it is attached to the frame's window when
    // there is one; then updateIfNeeded. The label the frame holds already is kept as it is.
    virtual void setLabel(fObject* label);
    // Gives the label back to the caller, detached from the window and without parent or
    // drawing context; no redraw, no new limits. Null without a label.
    virtual fObject* removeLabel();
    virtual fObject* getLabel() const;

    // --- Overrides ---
    void recalculateSizeLimits() override;
    // The child and the label move by the same offset as the frame.
    void setPosition(const fPoint& position) override;
    void setEnabled(bool enabled) override;
    // fObject's, then the frame's own font is turned upright (rotation 0, shear 90), then
    // updateIfNeeded.
    void setFont(const fFont* font) override;
    // The label's answer first, then the container's.
    fObject* containsPoint(const fPoint& point) const override;
    void mouseMoved(const fPoint& where) override;
    // Refused: false, nothing stored.
    bool setFocus(bool focus) override;
    void setDrawingContext(fDrawingContext* context) override;
    void attachedToWindow(fWindow* window) override;
    void detachedFromWindow() override;
    // False when the flag did not change (the label is left alone); otherwise the label's too.
    bool setWindowActivated(bool activated) override;
    // The container's search, then the label's.
    bool findObject(const fObject* object) const override;
    fObject* findObject(const char* name) const override;
    // The frame and its child, then the label unless the search came from it, then the parent.
    bool upFindObject(const fObject* object, const fObject* from) const override;
    fObject* upFindObject(const char* name, const fObject* from) const override;

    // Null without a caption.
    const char* getText() const { return textOf(text); }

private:
    OptionalText text;
    std::unique_ptr<fObject> label;
};

// An image magnifier the user paints on: a primary-button press on a pixel's cell, and every
// position the pointer reports while the button is held, set that pixel to the paint colour
// (231, 227, 231) with alpha 150; the picture is redrawn at the release. Description files make
// it as "ImageModifier", with the magnifier's script methods.
//
// Painting writes by colour space: grey the colour's grey level ((299 r + 587 g + 114 b + 500)
// / 1000), palette the colour map's index for the colour, 24-bit red, green, blue, 32-bit blue,
// green, red (the fourth byte kept, or for B_RGBA32 the alpha), 16-bit B_RGB16 5-6-5 words and
// 15-bit words with the top bit clear; other spaces are left alone. The command is 'SETC' (the
// colour) or 'SETA' (only the alpha where the image has one, else as 'SETC'); 'PICK' and 'NOOP'
// do nothing. Colour and command are fixed.
//
// Destroyed with an image that was painted since it was set, the modifier saves it to the file
// it was loaded from (fImage::saveToFile; a failure is not reported). An untouched image is not
// written, so its file stays as it was.
#pragma once

#include "fImageMagnifier.h"

class fImageModifier : public fImageMagnifier {
public:
    fImageModifier();
    explicit fImageModifier(fClassInfoDummy1);
    explicit fImageModifier(fClassInfoDummy2 tag);
    // Saves a painted image, then the magnifier deletes it.
    ~fImageModifier() override;

    VORN_CLASS_INFO(fImageModifier, fImageMagnifier)
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    void setImage(fImage* image) override;
    bool mouseDown(long button, const fPoint& where, long clicks) override;
    bool mouseUp(long button, const fPoint& where, long clicks) override;
    void mouseWithin(const fPoint& where) override;
    bool dispatchMessage(unsigned long code, BMessage* message) override;

    bool getPainting() const { return painting; }
    bool getPainted() const { return painted; }

    static constexpr uint32 kSetColor = 'SETC';
    static constexpr uint32 kSetAlpha = 'SETA';
    static constexpr uint32 kPick = 'PICK';
    static constexpr uint32 kNoOperation = 'NOOP';

protected:
    // Fixed here; subclasses may choose others.
    fColor paintColor{231, 227, 231, 150};
    uint32 command = kSetColor;

private:
    void execute(const fPoint& cell);

    bool painting = false;
    bool painted = false; // a pixel was written since the image was set
};

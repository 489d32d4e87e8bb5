// Shows an owned image enlarged: every pixel a square of the scale factor's size, the squares
// separated by black grid lines of the grid size, a line before the first and after the last
// pixel of each row and column; centred in its space by default. Description files make it as
// "ImageMagnifier", with "Image" (an fImage, adopted), "Factor" and "Grid" (doubles; negative
// ones are ignored).
//
// Size: an image of s pixels measures s × factor + (s + (1, 1)) × grid (16 × 16 at factor 8
// and grid 1: 145 × 145); without an image (5, 5). setSize places the picture by the
// alignments and makes the preferred size follow the size given.
//
// Pixels are read by the bitmap's colour space: grey, palette (the system colour map), packed
// 24-bit red, green, blue, 32-bit blue, green, red (unused or alpha), and 16-bit words through
// the colour map's 15-bit index (B_RGB16's 5-6-5 word turned into it, green's lowest bit
// dropped; B_RGB15's and B_RGBA15's with the top bit masked). Other spaces show white. Only the
// cells that meet the drawn region are drawn.
#pragma once

#include <memory>
#include <optional>

#include "fImage.h"
#include "fObject.h"

class fImageMagnifier : public fObject {
public:
    // Factor 8, grid 1, no image, both alignments centred.
    fImageMagnifier();
    explicit fImageMagnifier(fClassInfoDummy1);
    explicit fImageMagnifier(fClassInfoDummy2 tag);
    // Deletes the image.
    ~fImageMagnifier() override;

    VORN_CLASS_INFO(fImageMagnifier, fObject)
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    // --- Added operations, in the slot order of the class's interface ---
    // Null is ignored; otherwise the old image is deleted and this one adopted; updateIfNeeded.
    virtual void setImage(fImage* image);
    // Negative and non-finite values are ignored; otherwise stored, then updateIfNeeded.
    virtual void setScaleFactor(double factor);
    virtual void setGridSize(double grid);

    // --- Overrides ---
    void recalculateSizeLimits() override;
    void setSize(const fPoint& size) override;
    void mouseWithin(const fPoint& where) override;
    // 'fVST' is taken and ignored; other codes go to fObject.
    bool dispatchMessage(unsigned long code, BMessage* message) override;
    void drawObject(const fRegion& region, bool remember) override;

    fImage* getImage() const { return image.get(); }
    double getScaleFactor() const { return scaleFactor; }
    double getGridSize() const { return gridSize; }
    fPoint getMagnifiedSize() const { return magnifiedSize; }
    fPoint getImageOrigin() const { return imageOrigin; }

    // The colour of the image's pixel at column, row (both inside the bitmap); white without
    // a bitmap or for a space it does not read.
    fColor pixelColor(long column, long row) const;
    // The cell under point (window coordinates): none outside the picture or when factor +
    // grid is not above 0.
    std::optional<fPoint> cellAt(const fPoint& point) const;

protected:
    std::unique_ptr<fImage> image;

private:
    fPoint magnifiedSizeOf(const fPoint& pixels) const;

    double scaleFactor = 8;
    double gridSize = 1;
    fPoint magnifiedSize;
    fPoint imageOrigin;
};

// A bitmap image, loaded from an image file through the platform's translators or from a
// file's icon, and saved back to the file it was loaded from. Description files create them
// as "Image".
//
// Script methods, each returning the success flag: "ImageFile" (path: loadFromFile) and
// "BigIcon" (path: loadBigIcon).
#pragma once

#include <memory>

#include "OptionalText.h"
#include "fClassInfo.h"
#include "fPoint.h"

class BBitmap;
class BFile;

class fImage : public fClassInfo {
public:
    // No bitmap, size (0, 0), no file.
    fImage();
    explicit fImage(fClassInfoDummy1);
    explicit fImage(fClassInfoDummy2);
    ~fImage() override;

    fImage(const fImage&) = delete;
    fImage& operator=(const fImage&) = delete;

    VORN_CLASS_INFO(fImage, fClassInfo)
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    // Still owned by the image.
    BBitmap* getBitmap() const { return bitmap.get(); }
    // Deletes the current bitmap (unless it is bitmap itself) and adopts bitmap.
    void setBitmap(BBitmap* bitmap);
    // Gives the bitmap up to the caller; the image becomes empty.
    BBitmap* removeBitmap();
    // The bitmap's size in pixels ((16, 16) for bounds (0, 0, 15, 15)), or (0, 0) without a
    // bitmap; computed once per bitmap and kept.
    virtual const fPoint& getSize() const;

    // Translates the file into a bitmap and adopts it, remembering the path and which format
    // the file held (PNG, JPEG or a bitmap stream). False, leaving the image as it was, when
    // the file does not open or does not translate.
    bool loadFromFile(const char* path);
    // Adopts a 16 × 16 B_RGBA32 bitmap holding the file's mini icon. False when the node
    // cannot be opened (the image is unchanged) or has no such icon (the image is then left
    // without a bitmap). The remembered path stays as it was.
    bool loadBigIcon(const char* path);
    // Writes the bitmap to the file last loaded by loadFromFile, in the format that file held;
    // unused is ignored (callers pass null). The image is translated in memory first, and only
    // then is the file rewritten in place and cut to the new length, so its attributes stay
    // and a failed save leaves it untouched. False without a bitmap, without a loaded file,
    // for a JPEG file (no translator writes one), or when translating or writing fails. The
    // image keeps its bitmap in every case.
    bool saveToFile(const char* unused);

private:
    enum class FileFormat { None, BitmapStream, Png, Jpeg };

    static FileFormat formatOf(BFile& file);
    void adopt(BBitmap* newBitmap);

    std::unique_ptr<BBitmap> bitmap;
    mutable fPoint size; // (0, 0) until computed
    OptionalText fileName;
    FileFormat fileFormat;
};

#pragma once

#include <QByteArray>
#include <QRectF>
#include <QSizeF>
#include <cstdint>
#include <memory>
#include <string>

class QPainter;
class QSvgRenderer;
class QImage;

// Skin images: files of the skin folder addressed by the names the pages use
// ("img_button.png", "icon\tab_key.png"). An image may hold several state frames side by
// side (normal, hover, pressed, disabled); the control says how many.
namespace DUI {

// Full path of a skin image, or empty when the skin has no such file. Backslashes and
// doubled separators are accepted; a ".png" or ".ico" that is not there resolves to the
// ".svg" of the same name, so the artwork can be drawn as vectors and stay crisp at any
// scale. An absolute path is taken as it is.
std::string ResolveSkinPath(const std::string& name);

// What the skin's manifest (skin.ini) says about one image: how many state frames it
// holds, the 9-slice margins of a stretchable surface, and the part of a level image that
// grows with the level. Names are looked up as the pages write them.
struct SkinManifestEntry {
    int frames = 0;  // 0: the manifest does not say
    bool sliced = false;
    double sliceLeft = 0, sliceTop = 0, sliceRight = 0, sliceBottom = 0;
    bool hasFill = false;
    double fillLeft = 0, fillRight = 0;
};

// The entry of `name` in the current skin's manifest; all defaults when it has none.
SkinManifestEntry LookUpManifest(const std::string& name);

// The accent colour (ARGB) the skin's [theme] gives; 0 when it gives none.
uint32_t SkinAccentColor(const std::string& skinFolder);

class SkinImage {
public:
    // Cached per path; null when the file is missing or unreadable.
    static std::shared_ptr<const SkinImage> Load(const std::string& name);

    ~SkinImage();
    SkinImage(const SkinImage&) = delete;
    SkinImage& operator=(const SkinImage&) = delete;

    QSizeF Size() const;
    const SkinManifestEntry& Manifest() const { return manifest_; }
    // Draws frame `frame` of `frames` into `target`, clipped to it. keepAspect centres it
    // unstretched; otherwise a sliced surface keeps its corners at `uiScale` and stretches
    // its edges and middle.
    void Draw(QPainter& painter, const QRectF& target, int frame, int frames, bool keepAspect,
              double uiScale = 1.0) const;

private:
    SkinImage() = default;
    // A vector image keeps only its file's bytes: the parsed document, with the path data
    // and caches drawing adds to it, is made for one Draw and dropped after it. Parsing a
    // skin file takes microseconds; keeping every parsed picture cost the window about a
    // megabyte for as long as it ran.
    std::unique_ptr<QSvgRenderer> OpenVector() const;
    void DrawPiece(QPainter& painter, QSvgRenderer* vector, const QRectF& source, const QRectF& wanted) const;

    QByteArray svgData_;
    QRectF viewBox_;
    std::unique_ptr<QImage> bitmap_;
    SkinManifestEntry manifest_;
};

// The image and frame count a control draws with.
struct ImageSet {
    std::string name;
    int frames = 1;
    std::shared_ptr<const SkinImage> image;

    bool Empty() const { return !image; }
};

// The frame count comes from the manifest when it gives one, else from `frames`.
ImageSet MakeImageSet(const std::string& name, int frames);

}  // namespace DUI

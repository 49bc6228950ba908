/*
 * Turns a skin image name into a file, loads it once and draws it. ResolveSkinPath finds the file
 * in the skin folder, or at an absolute path, and falls back to an .svg of the same name.
 * SkinImage::Load reads it through the size-bounded reader, caches it by that path, and attaches
 * the name's entry from skin.ini through LookUpManifest, which reads each folder's manifest once.
 * Draw picks one frame of a horizontal strip and paints it fitted, stretched or as a 9-slice
 * surface, as the manifest says. SkinAccentColor and MakeImageSet read the same manifest for the
 * accent and the frame count.
 */
#include "ui/toolkit/Skin.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "app/AppFolders.h"
#include "platform/Folders.h"

namespace DUI {

namespace {

// Backslashes become slashes and runs of slashes collapse to one, so "a\b//c" and "a/b/c" name the
// same manifest entry.
std::string NormaliseName(std::string name) {
    for (char& c : name) {
        if (c == '\\')
            c = '/';
    }
    std::string out;
    for (char c : name) {
        if (c == '/' && !out.empty() && out.back() == '/')
            continue;
        out += c;
    }
    return out;
}

// skin.ini is a few hundred short lines, an image at most a few megabytes. Skin files are
// read only through the bounded reader: a pipe or a device in their place never blocks or
// floods the window, it is simply not an image.
constexpr std::size_t kMaxManifestBytes = std::size_t{1024} * 1024;
constexpr std::size_t kMaxImageBytes = std::size_t{16} * 1024 * 1024;

std::istringstream ManifestText(const std::string& skinFolder) {
    return std::istringstream(
        whisker::platform::ReadBoundedFile(skinFolder + "skin.ini", kMaxManifestBytes).bytes);
}

bool IsFile(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).isFile();
}

// Only an extension after the last slash is replaced: "a/b.png" gives "a/b.svg", and "d.v2/b"
// gives "d.v2/b.svg".
std::string WithExtension(const std::string& path, const char* extension) {
    const std::size_t dot = path.find_last_of('.');
    const std::size_t slash = path.find_last_of('/');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? path.substr(0, dot) : path) + extension;
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// CR is stripped too, so lines ending in CRLF parse like plain ones. A line of only blanks gives
// an empty string.
std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Parts are split on commas and each goes through atof, so "1, 2,3" gives 1, 2 and 3, and a part
// that is not a number counts as 0.
std::vector<double> Numbers(const std::string& text) {
    std::vector<double> numbers;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, ','))
        numbers.push_back(std::atof(part.c_str()));
    return numbers;
}

using Manifest = std::map<std::string, SkinManifestEntry>;

// skin.ini of a skin folder: one section per image name, keys frames, slice and fill.
Manifest ReadManifest(const std::string& skinFolder) {
    Manifest manifest;
    std::istringstream file = ManifestText(skinFolder);
    std::string line;
    SkinManifestEntry* entry = nullptr;
    // Section names are normalised and lowercased, so lookups ignore case and slash style. Key
    // lines before any section, and lines without '=', are skipped. A section that appears twice
    // fills the same entry.
    while (std::getline(file, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            entry = &manifest[Lower(NormaliseName(line.substr(1, line.size() - 2)))];
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!entry || equals == std::string::npos)
            continue;
        const std::string key = Lower(Trim(line.substr(0, equals)));
        const std::string value = Trim(line.substr(equals + 1));
        const std::vector<double> numbers = Numbers(value);
        if (key == "frames") {
            // A negative frame count is stored as 0, the same as having none.
            entry->frames = std::max(0, std::atoi(value.c_str()));
        } else if (key == "slice" && numbers.size() == 4) {
            entry->sliced = true;
            entry->sliceLeft = numbers[0];
            entry->sliceTop = numbers[1];
            entry->sliceRight = numbers[2];
            entry->sliceBottom = numbers[3];
        } else if (key == "fill" && numbers.size() == 2) {
            entry->hasFill = true;
            entry->fillLeft = numbers[0];
            entry->fillRight = numbers[1];
        }
    }
    return manifest;
}

}  // namespace

uint32_t SkinAccentColor(const std::string& skinFolder) {
    std::istringstream file = ManifestText(skinFolder);
    std::string line;
    bool inTheme = false;
    // Each section header switches the state, so only lines under [theme] (matched without regard
    // to case) are read. The first accent line there decides the result.
    while (std::getline(file, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';')
            continue;
        if (line.front() == '[') {
            inTheme = Lower(line) == "[theme]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inTheme || equals == std::string::npos || Lower(Trim(line.substr(0, equals))) != "accent")
            continue;
        const std::string value = Trim(line.substr(equals + 1));
        // #RRGGBB or #AARRGGBB
        if (value.size() != 7 && value.size() != 9)
            return 0;
        if (value[0] != '#')
            return 0;
        const uint32_t number = static_cast<uint32_t>(std::strtoul(value.c_str() + 1, nullptr, 16));
        // Six digits get full alpha: "#102030" becomes 0xFF102030.
        return value.size() == 7 ? (0xFF000000u | number) : number;
    }
    return 0;
}

SkinManifestEntry LookUpManifest(const std::string& name) {
    // An empty name gets a default entry, which also keeps normal.front() below from reading an
    // empty string.
    if (name.empty())
        return {};
    // One manifest per skin folder, read on first use.
    static std::mutex mutex;
    static std::map<std::string, Manifest> manifests;
    std::string normal = NormaliseName(name);
    std::string folder = whisker::GetSkinFolder();
    // A name starting with '/' is absolute, so "/x/y/b.png" reads the manifest in "/x/y/" under
    // "b.png". A relative name, subfolders included, is looked up whole in the skin folder's
    // manifest.
    if (normal.front() == '/') {
        const std::size_t slash = normal.find_last_of('/');
        folder = normal.substr(0, slash + 1);
        normal = normal.substr(slash + 1);
    }
    std::lock_guard<std::mutex> lock(mutex);
    auto found = manifests.find(folder);
    // Each folder's manifest is read on first use and then kept in the static map for later
    // lookups.
    if (found == manifests.end())
        found = manifests.emplace(folder, ReadManifest(folder)).first;
    auto entry = found->second.find(Lower(normal));
    return entry == found->second.end() ? SkinManifestEntry{} : entry->second;
}

std::string ResolveSkinPath(const std::string& name) {
    if (name.empty())
        return {};
    const std::string normal = NormaliseName(name);
    std::string path = normal.front() == '/' ? normal : whisker::GetSkinFolder() + normal;
    // The exact file comes first. Only when it is missing is the same name with .svg tried, so
    // "btn.png" can fall back to "btn.svg".
    if (IsFile(path))
        return path;
    std::string svg = WithExtension(path, ".svg");
    if (IsFile(svg))
        return svg;
    return {};
}

SkinImage::~SkinImage() = default;

std::shared_ptr<const SkinImage> SkinImage::Load(const std::string& name) {
    const std::string path = ResolveSkinPath(name);
    if (path.empty())
        return nullptr;
    // Images are loaded on the UI thread only, but the cache is cheap to guard.
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const SkinImage>> cache;
    std::lock_guard<std::mutex> lock(mutex);
    // Keyed by the resolved path, so names that resolve to one file share one image. Failed loads
    // return before being stored and are tried again on the next call.
    auto found = cache.find(path);
    if (found != cache.end())
        return found->second;

    std::shared_ptr<SkinImage> image(new SkinImage());
    // The entry is looked up from the name as given, not from the resolved path, so an .svg
    // fallback still uses the entry written for the original name.
    image->manifest_ = LookUpManifest(name);
    const QString file = QString::fromStdString(path);
    const whisker::platform::BoundedFile bytes = whisker::platform::ReadBoundedFile(path, kMaxImageBytes);
    // A file the bounded reader refuses gives no image and is not cached.
    if (bytes.refusal != whisker::platform::FileRefusal::kNone)
        return nullptr;
    const QByteArray data(bytes.bytes.data(), static_cast<qsizetype>(bytes.bytes.size()));
    if (file.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        // Only the bytes are kept, and each draw builds its own renderer from them. This renderer
        // only checks that they parse and supplies the view box.
        image->svgData_ = data;
        const std::unique_ptr<QSvgRenderer> vector = image->OpenVector();
        if (!vector)
            return nullptr;
        image->viewBox_ = vector->viewBoxF();
    } else {
        image->bitmap_ = std::make_unique<QImage>(QImage::fromData(data));
        if (image->bitmap_->isNull())
            return nullptr;
    }
    cache[path] = image;
    return image;
}

QSizeF SkinImage::Size() const {
    // An SVG's size is its view box. With neither form loaded the size is empty, which Draw treats
    // as nothing to draw.
    if (!svgData_.isEmpty())
        return viewBox_.size();
    return bitmap_ ? QSizeF(bitmap_->size()) : QSizeF();
}

std::unique_ptr<QSvgRenderer> SkinImage::OpenVector() const {
    if (svgData_.isEmpty())
        return nullptr;
    auto vector = std::make_unique<QSvgRenderer>(svgData_);
    if (!vector->isValid())
        return nullptr;
    // Ignoring the aspect lets a slice's view box be stretched onto any target rectangle.
    vector->setAspectRatioMode(Qt::IgnoreAspectRatio);
    return vector;
}

void SkinImage::DrawPiece(QPainter& painter, QSvgRenderer* vector, const QRectF& source,
                          const QRectF& wanted) const {
    // Whole pixels: a frame edge inside a pixel would let the neighbouring frame bleed in
    // and blur one-unit borders.
    const QRectF target = QRectF(QPointF(std::round(wanted.left()), std::round(wanted.top())),
                                 QPointF(std::round(wanted.right()), std::round(wanted.bottom())));
    // Left 10.4 and right 20.6 round to 10 and 21. A piece that rounds to nothing, or that has an
    // empty source, is skipped.
    if (source.isEmpty() || target.isEmpty())
        return;
    painter.save();
    // Neighbouring frames and slices sit right next to this one in the same file.
    painter.setClipRect(target, Qt::IntersectClip);
    if (vector) {
        vector->setViewBox(source);
        vector->render(&painter, target);
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, *bitmap_, source);
    }
    painter.restore();
}

void SkinImage::Draw(QPainter& painter, const QRectF& target, int frame, int frames, bool keepAspect,
                     double uiScale) const {
    // Fewer than 1 frame counts as 1, and the frame index is clamped into the strip.
    frames = std::max(1, frames);
    frame = std::clamp(frame, 0, frames - 1);
    const QSizeF whole = Size();
    if (whole.isEmpty() || target.isEmpty())
        return;
    const std::unique_ptr<QSvgRenderer> vector = OpenVector();
    if (!svgData_.isEmpty() && !vector)
        return;
    const QPointF origin = vector ? viewBox_.topLeft() : QPointF(0, 0);
    // Frames lie side by side across the image: a 300-wide image with 3 frames draws frame 1 from
    // x 100 to 200, offset by the view-box origin for SVG.
    const QSizeF frameSize(whole.width() / frames, whole.height());
    const QRectF source(origin.x() + frame * frameSize.width(), origin.y(), frameSize.width(),
                        frameSize.height());
    if (keepAspect) {
        const QSizeF fitted = frameSize.scaled(target.size(), Qt::KeepAspectRatio);
        DrawPiece(painter, vector.get(), source,
                  QRectF(target.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted));
        return;
    }
    // With no slices, an entry that sets a frame count is fitted and centred. With no frame count,
    // or no entry at all, the frame is stretched onto the target.
    if (!manifest_.sliced) {
        // The manifest names an image without slices: a picture, never distorted.
        if (manifest_.frames > 0) {
            const QSizeF fitted = frameSize.scaled(target.size(), Qt::KeepAspectRatio);
            DrawPiece(painter, vector.get(), source,
                      QRectF(target.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted));
        } else {
            DrawPiece(painter, vector.get(), source, target);
        }
        return;
    }
    if (painter.layoutDirection() == Qt::RightToLeft) {
        // A surface (a field with its arrow, a row with its mark, the sidebar with its edge)
        // mirrors with a window that reads right to left; the pictures above never do.
        painter.save();
        // Translating by left + right and flipping maps x to left + right - x, so the target lands
        // on itself mirrored. The recursive call runs left to right and so does not mirror again.
        painter.translate(target.left() + target.right(), 0);
        painter.scale(-1, 1);
        painter.setLayoutDirection(Qt::LeftToRight);
        Draw(painter, target, frame, frames, keepAspect, uiScale);
        painter.restore();
        return;
    }
    // 9-slice: corners keep their size (with the interface's scale), edges stretch one way,
    // the middle both. Margins that would not fit shrink together.
    const SkinManifestEntry& m = manifest_;
    // fit scales the margins. Slices of 10 and 10 at scale 2 need 40, so a 30-wide target lowers
    // fit to 1.5. The height check can lower it further, and one fit serves both axes.
    double fit = std::max(0.01, uiScale);
    if ((m.sliceLeft + m.sliceRight) * fit > target.width())
        fit = target.width() / (m.sliceLeft + m.sliceRight);
    if ((m.sliceTop + m.sliceBottom) * fit > target.height())
        fit = target.height() / (m.sliceTop + m.sliceBottom);
    // Source cuts are in image units, while target cuts are the same margins times fit. The
    // corners keep their size and the middle takes what is left.
    const double sx[4] = {source.left(), source.left() + m.sliceLeft, source.right() - m.sliceRight,
                          source.right()};
    const double sy[4] = {source.top(), source.top() + m.sliceTop, source.bottom() - m.sliceBottom,
                          source.bottom()};
    const double tx[4] = {target.left(), target.left() + m.sliceLeft * fit,
                          target.right() - m.sliceRight * fit, target.right()};
    const double ty[4] = {target.top(), target.top() + m.sliceTop * fit,
                          target.bottom() - m.sliceBottom * fit, target.bottom()};
    // Nine pieces are drawn row by row, and DrawPiece clips each one to its own rounded target.
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            DrawPiece(painter, vector.get(),
                      QRectF(QPointF(sx[column], sy[row]), QPointF(sx[column + 1], sy[row + 1])),
                      QRectF(QPointF(tx[column], ty[row]), QPointF(tx[column + 1], ty[row + 1])));
        }
    }
}

ImageSet MakeImageSet(const std::string& name, int frames) {
    ImageSet set;
    set.name = name;
    set.image = SkinImage::Load(name);
    const int manifestFrames = set.image ? set.image->Manifest().frames : 0;
    // The manifest's frame count wins when it is set; otherwise the caller's count is used, never
    // below 1. Caller 3 with no entry gives 3, caller 0 gives 1, and a manifest of 4 gives 4
    // whatever the caller asks.
    set.frames = std::max(1, manifestFrames > 0 ? manifestFrames : frames);
    return set;
}

}  // namespace DUI

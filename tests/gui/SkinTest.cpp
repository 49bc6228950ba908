// Skin images: names as the pages write them, vector artwork standing in for bitmaps,
// and state frames side by side.
#include <QImage>
#include <QPainter>
#include <filesystem>

#include "GuiFixture.h"
#include "ui/toolkit/Skin.h"

namespace whisker::test {
namespace {

class SkinTest : public ::testing::Test {
protected:
    void Write(const std::string& name, const std::string& bytes) { WriteFileBytes(dir_ / name, bytes); }
    // The colour at the centre of frame `frame` drawn into a 40 x 20 picture.
    static QColor DrawnCentre(const std::string& path, int frame, int frames) {
        auto image = DUI::SkinImage::Load(path);
        if (!image)
            return QColor();
        QImage canvas(40, 20, QImage::Format_ARGB32);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        image->Draw(painter, QRectF(0, 0, 40, 20), frame, frames, false);
        painter.end();
        return canvas.pixelColor(20, 10);
    }

    ScopedTempDir dir_;
};

// Two frames: red on the left half, blue on the right.
const char* kTwoFrameSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='80' height='20' viewBox='0 0 80 20'>"
    "<rect x='0' y='0' width='40' height='20' fill='#ff0000'/>"
    "<rect x='40' y='0' width='40' height='20' fill='#0000ff'/></svg>";

TEST_F(SkinTest, PngNamesResolveToSvgArtworkWithAnyPathSeparators) {
    std::filesystem::create_directories(dir_ / "icon");
    Write("icon/tab_key.svg", kTwoFrameSvg);
    Write("logo.png", "");  // present, so it wins over a vector file of the same name
    Write("logo.svg", kTwoFrameSvg);
    const struct {
        std::string asked;
        std::string found;
    } cases[] = {
        {dir_ / "icon\\tab_key.png", dir_ / "icon/tab_key.svg"},
        {dir_ / "icon//tab_key.png", dir_ / "icon/tab_key.svg"},
        {dir_ / "icon/tab_key", dir_ / "icon/tab_key.svg"},
        {dir_ / "logo.png", dir_ / "logo.png"},
        {dir_ / "missing.png", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DUI::ResolveSkinPath(c.asked), c.found) << c.asked;
}

TEST_F(SkinTest, StateFramesAreCutSideBySide) {
    Write("button.svg", kTwoFrameSvg);
    EXPECT_EQ(DrawnCentre(dir_ / "button.png", 0, 2), QColor(255, 0, 0));
    EXPECT_EQ(DrawnCentre(dir_ / "button.png", 1, 2), QColor(0, 0, 255));
    // A frame beyond the last shows the last (a skin with fewer frames than asked).
    EXPECT_EQ(DrawnCentre(dir_ / "button.png", 3, 2), QColor(0, 0, 255));

    QImage bitmap(80, 20, QImage::Format_RGB32);
    bitmap.fill(Qt::red);
    QPainter painter(&bitmap);
    painter.fillRect(40, 0, 40, 20, Qt::green);
    painter.end();
    ASSERT_TRUE(bitmap.save(QString::fromStdString(dir_ / "bitmap.png")));
    EXPECT_EQ(DrawnCentre(dir_ / "bitmap.png", 1, 2), QColor(0, 255, 0));
}

TEST_F(SkinTest, BrokenOrMissingFilesGiveAnEmptyImageSet) {
    Write("broken.svg", "<svg");
    EXPECT_TRUE(DUI::MakeImageSet(dir_ / "broken.png", 4).Empty());
    const DUI::ImageSet missing = DUI::MakeImageSet(dir_ / "none.png", 0);
    EXPECT_TRUE(missing.Empty());
    EXPECT_EQ(missing.frames, 1);
    EXPECT_EQ(missing.name, dir_ / "none.png");
}

TEST_F(SkinTest, ThemeAccentIsReadFromTheManifest) {
    const struct {
        const char* manifest;
        uint32_t accent;
    } cases[] = {
        {"[theme]\naccent = #22D3EE\n", 0xFF22D3EEu},
        {"[theme]\naccent=#8022D3EE\n", 0x8022D3EEu},
        {"[img_button.png]\naccent = #FFFFFF\n", 0u},  // not the theme's
        {"[theme]\naccent = cyan\n", 0u},
    };
    for (const auto& c : cases) {
        Write("skin.ini", c.manifest);
        EXPECT_EQ(DUI::SkinAccentColor(dir_.Path() + "/"), c.accent) << c.manifest;
    }
    // The shipped skin and the toolkit's own default agree.
    EXPECT_EQ(DUI::SkinAccentColor(ShareDir() + "skins/default/"), 0xFF22D3EEu);
}

}  // namespace
}  // namespace whisker::test

// A window that reads right to left: the controls' rectangles mirror about the design's
// centre line (also inside areas), text alignment and the parts inside a control follow,
// and a change of direction places everything again.
#include <QGuiApplication>
#include <QImage>

#include "GuiFixture.h"
#include "ui/toolkit/BasicControls.h"
#include "ui/toolkit/Sliders.h"
#include "ui/toolkit/TabCtrl.h"

namespace whisker::test {
namespace {

class RightToLeftTest : public GuiTest {
protected:
    void TearDown() override {
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        GuiTest::TearDown();
    }
    // Where a rectangle of the 1300-wide design base lands when mirrored.
    static QRect Mirrored(const QRect& design) {
        return QRect(1300 - design.left() - design.width(), design.top(), design.width(), design.height());
    }
    // The columns of a control's picture where something other than the first pixel's
    // colour is drawn: [first, last].
    static std::pair<int, int> InkColumns(QWidget* widget) {
        const QImage image = widget->grab().toImage();
        const QRgb background = image.pixel(0, 0);
        int first = image.width();
        int last = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != background) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
            }
        }
        return {first, last};
    }
};

TEST_F(RightToLeftTest, RectanglesMirrorAboutTheCentreAlsoInsideAreasAndComeBack) {
    Open();
    auto* area = dialog_.CreateArea("CArea", 1, QRect(100, 50, 400, 300), {});
    auto* inside = dialog_.CreateControl("MText", 2, QRect(120, 60, 100, 30), "x", area);
    auto* onDialog = Make<DUI::MText>("MText", 3, QRect(900, 700, 300, 40), "y");

    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    ASSERT_TRUE(dialog_.IsRightToLeft());
    EXPECT_EQ(area->geometry(), Mirrored(QRect(100, 50, 400, 300)));
    // Inside the area: at the mirrored place of the window, so mirrored within the area.
    EXPECT_EQ(inside->mapTo(dialog_.GetSafeHwnd(), QPoint(0, 0)),
              Mirrored(QRect(120, 60, 100, 30)).topLeft());
    EXPECT_EQ(onDialog->geometry(), Mirrored(QRect(900, 700, 300, 40)));
    // The design rectangles the program works with stay as they were given.
    EXPECT_EQ(onDialog->GetRect(), QRect(900, 700, 300, 40));

    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    EXPECT_EQ(area->geometry(), QRect(100, 50, 400, 300));
    EXPECT_EQ(onDialog->geometry(), QRect(900, 700, 300, 40));
}

TEST_F(RightToLeftTest, TextAlignsToTheOtherSideButAbsoluteAlignmentStays) {
    Open();
    auto* leading = Make<DUI::MText>("MText", 1, QRect(0, 0, 400, 40), "Text");
    auto* absolute = Make<DUI::MText>("MText", 2, QRect(0, 100, 400, 40), "Text");
    absolute->SetAlignment(Qt::AlignLeft | Qt::AlignVCenter | Qt::AlignAbsolute);
    EXPECT_LT(InkColumns(leading).second, 200);

    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    EXPECT_GT(InkColumns(leading).first, 200);
    EXPECT_LT(InkColumns(absolute).second, 200);
}

TEST_F(RightToLeftTest, SliderRunsFromTheRightAndArrowKeysFollowTheThumb) {
    Open();
    auto* slider = Make<DUI::SliderBase>("LightSlider", 1, QRect(0, 0, 300, 30));
    slider->SetPos(2);
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);

    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(5, 15));
    EXPECT_EQ(slider->GetPos(), 4);  // the left end is the high end
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(slider->GetPos(), 3);
    QTest::keyClick(slider, Qt::Key_Left);
    EXPECT_EQ(slider->GetPos(), 4);
}

TEST_F(RightToLeftTest, TabsKeepTheirRowsWithTheIconOnTheOtherSide) {
    Open();
    auto* tabs = Make<DUI::MTabCtrl>("MTabCtrl", 1, QRect(0, 0, 300, 200));
    tabs->SetItemSize(200, 50);
    tabs->AddItem(10, "One", "", nullptr);
    const QRectF left = tabs->GetItemRect(0);
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    const QRectF right = tabs->GetItemRect(0);
    EXPECT_EQ(right.top(), left.top());
    EXPECT_DOUBLE_EQ(right.left(), 300 - left.right());
    // A click on the mirrored item chooses it.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, right.center().toPoint());
    EXPECT_EQ(tabs->GetCurSel(), 0);
}

}  // namespace
}  // namespace whisker::test

// The main window in Arabic: mirrored as a whole, the picture of the mouse as it is.
#include <QGuiApplication>
#include <QImage>

#include "SessionWindowFixture.h"
#include "ui/pages/keys/KeyPage.h"

namespace whisker::test {
namespace {

constexpr int kLcidArabic = 1025;

class RightToLeftWindowTest : public SessionWindowTest {
protected:
    void TearDown() override {
        SetCurrentLanguage(kLcidEnglish);
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        SessionWindowTest::TearDown();
    }
    // A control's rectangle in the window's coordinates.
    QRect InWindow(int id) const {
        DUI::MControl* control = window_.GetControl(id);
        return QRect(control->mapTo(window_.GetSafeHwnd(), QPoint(0, 0)), control->size());
    }
    void ChooseLanguage(int lcid) {
        SetCurrentLanguage(lcid);
        window_.PostMessage(ui::kMsgLanguage, 0, 0);
        ASSERT_TRUE(WaitFor([&] { return window_.IsRightToLeft() == IsRightToLeftLanguage(lcid); }));
    }
};

TEST_F(RightToLeftWindowTest, ArabicMirrorsThePageAboutItsCentreButNotTheMouse) {
    SetSupportedLanguages({kLcidEnglish, kLcidArabic});
    ASSERT_TRUE(StartWithMouse());
    const QRect page = InWindow(ui::kIdPageKeys);
    const QRect list = InWindow(ui::KeyPage::kIdKeyList);
    const QRect tabs = InWindow(ui::kIdTabs);
    const QRect window = window_.GetContentRect();

    ChooseLanguage(kLcidArabic);
    const QRect pageRtl = InWindow(ui::kIdPageKeys);
    const QRect listRtl = InWindow(ui::KeyPage::kIdKeyList);
    // The page goes to the other side of the window and the list to the other side of the
    // page; one pixel of rounding either way.
    EXPECT_NEAR(pageRtl.left() - window.left(), window.right() - page.right(), 1);
    EXPECT_NEAR(listRtl.left() - pageRtl.left(), page.right() - list.right(), 1);
    EXPECT_EQ(listRtl.size(), list.size());
    EXPECT_EQ(listRtl.top(), list.top());
    EXPECT_NEAR(InWindow(ui::kIdTabs).left() - window.left(), window.right() - tabs.right(), 1);

    // A window of other proportions (maximised) keeps the mirrored design in its middle:
    // the page is as far from the content's right edge as its design is from the left.
    window_.MoveWindow(QRect(0, 0, 1366, 768));
    ASSERT_TRUE(WaitFor([&] { return window_.GetContentRect().left() > 0; }));
    const QRect content = window_.GetContentRect();
    const int pageLeft = window_.GetControl(ui::kIdPageKeys)->GetRect().left();
    EXPECT_NEAR(content.right() - InWindow(ui::kIdPageKeys).right(), window_.GetScale() * pageLeft, 1);
    window_.MoveWindow(QRect(0, 0, ui::kDesignWidth, ui::kDesignHeight));
    ASSERT_TRUE(WaitFor([&] { return window_.GetContentRect().left() == 0; }));

    ChooseLanguage(kLcidEnglish);
    EXPECT_EQ(InWindow(ui::KeyPage::kIdKeyList), list);

    // The picture of the mouse, with its labels, draws the same whichever way the window
    // reads (English labels: the same text either way).
    DUI::MControl* mouse = window_.GetControl(ui::KeyPage::kIdMousePicture);
    const QImage leftToRight = mouse->grab().toImage();
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    ASSERT_TRUE(window_.IsRightToLeft());
    EXPECT_TRUE(mouse->grab().toImage() == leftToRight);
}

}  // namespace
}  // namespace whisker::test

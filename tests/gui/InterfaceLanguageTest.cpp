// The interface language reaches what Qt draws itself (the file dialogs and their
// standard buttons) and the fonts: every shipped language's texts have glyphs.
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QRawFont>
#include <QTimer>
#include <map>
#include <set>

#include "GuiFixture.h"
#include "app/Language.h"
#include "descriptions/ProductCatalogue.h"
#include "ui/main/QtLanguage.h"
#include "ui/pages/macro/MacroPage.h"
#include "ui/pages/profile/ProfileDlg.h"
#include "ui/toolkit/Theme.h"

namespace whisker::test {
namespace {

// What an open file dialog shows.
struct FileDialogTexts {
    QStringList filters;
    QString fileNameLabel;
    QString cancelButton;
};

// Runs `open`, which shows a modal file dialog, reads that dialog and cancels it.
FileDialogTexts ReadFileDialog(const std::function<void()>& open) {
    FileDialogTexts seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        poll.stop();
        seen = {dialog->nameFilters(), dialog->labelText(QFileDialog::FileName),
                dialog->labelText(QFileDialog::Reject)};
        dialog->reject();
    });
    poll.start(10);
    open();
    return seen;
}

class InterfaceLanguageTest : public ::testing::Test {
protected:
    void TearDown() override {
        SetCurrentLanguage(kLcidEnglish);
        ui::FollowInterfaceLanguage(kLcidEnglish);
    }
};

TEST_F(InterfaceLanguageTest, FileDialogsSpeakTheInterfaceLanguage) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* name : {"zh_CN", "de"}) {
        if (!QFileInfo(folder + "/qtbase_" + name + ".qm").isFile())
            GTEST_SKIP() << "Qt's translations are not installed in " << folder.toStdString()
                         << " (Debian package qt6-translations-l10n; scripts/setup installs it)";
    }
    auto profileImport = [] { ui::ChooseProfileFile(nullptr, ui::ProfileFileDialog::kImport, {}); };
    auto macroExport = [] { ui::ChooseMacroFile(nullptr, ui::MacroFileDialog::kExport, "Custom 1.xml"); };
    const struct {
        int lcid;
        std::function<void()> open;
        const char* filter;
        const char* cancel;
    } cases[] = {
        {kLcidChineseSimplified, profileImport, "配置文件 (*.xml)", "取消"},
        {kLcidChineseSimplified, macroExport, "宏文件 (*.xml)", "取消"},
        {1031, profileImport, "Profildateien (*.xml)", "Abbrechen"},
        {kLcidEnglish, macroExport, "Macro files (*.xml)", "Cancel"},  // English again after another
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lcid);
        SetCurrentLanguage(c.lcid);
        EXPECT_EQ(ui::FollowInterfaceLanguage(c.lcid), c.lcid != kLcidEnglish);
        const FileDialogTexts seen = ReadFileDialog(c.open);
        EXPECT_EQ(seen.filters.join('|').toStdString(), c.filter);
        EXPECT_EQ(seen.cancelButton.toStdString(), c.cancel);
        EXPECT_FALSE(seen.fileNameLabel.isEmpty());
    }
}

TEST_F(InterfaceLanguageTest, OnlyTheLanguagesOwnTranslationIsLoaded) {
    EXPECT_EQ(ui::QtTranslationName(2070), "pt_BR") << "the Portuguese pack is Brazilian";
    EXPECT_EQ(ui::QtTranslationName(1028), "zh_TW");
    EXPECT_EQ(ui::QtTranslationName(kLcidEnglish), "");
    EXPECT_EQ(ui::QtTranslationName(9999), "");
    EXPECT_FALSE(ui::FollowInterfaceLanguage(9999));
}

// Qt's Arabic translation says "right to left"; the window, not the translation, decides.
TEST_F(InterfaceLanguageTest, TheTranslationLeavesTheDirectionToTheWindow) {
    if (!QFileInfo(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ar.qm").isFile())
        GTEST_SKIP() << "Qt's Arabic translation is not installed (qt6-translations-l10n)";
    // None set yet (left to right, as with no translation), and right to left set.
    const std::pair<Qt::LayoutDirection, Qt::LayoutDirection> cases[] = {
        {Qt::LayoutDirectionAuto, Qt::LeftToRight}, {Qt::RightToLeft, Qt::RightToLeft}};
    for (const auto& [set, kept] : cases) {
        ui::FollowInterfaceLanguage(kLcidEnglish);
        QGuiApplication::setLayoutDirection(set);
        SetCurrentLanguage(1025);
        EXPECT_TRUE(ui::FollowInterfaceLanguage(1025));
        EXPECT_EQ(QGuiApplication::layoutDirection(), kept);
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// The characters of a UTF-8 text, as code points.
std::set<char32_t> CodePoints(const QString& text) {
    std::set<char32_t> points;
    for (char32_t point : text.toUcs4())
        points.insert(point);
    return points;
}

// Each family on its own: a QFont would also draw from the system's fallback fonts, which
// is what the families listed must not depend on.
TEST_F(InterfaceLanguageTest, EveryLanguagesTextsHaveGlyphsInTheInterfaceFont) {
    std::map<QString, QRawFont> rawFonts;
    auto covers = [&](const QString& family, char32_t point) {
        if (!QFontDatabase::hasFamily(family))
            return false;
        auto found = rawFonts.find(family);
        if (found == rawFonts.end())
            found = rawFonts.emplace(family, QRawFont::fromFont(QFont(family))).first;
        return found->second.supportsCharacter(point);
    };
    for (int lcid : ReadCatalogueIdentity(ShareDir()).languages) {
        SCOPED_TRACE(lcid);
        SetCurrentLanguage(lcid);
        const QFont font = DUI::theme::MakeFont({}, 14, false);
        const QString pack =
            QString::fromStdString(ReadFileBytes(ShareDir() + "language/" + std::to_string(lcid) + ".lan"));
        QString missing;
        for (char32_t point : CodePoints(pack)) {
            if (point < 0x20 || QChar::isSpace(point) || point == 0xFEFF)
                continue;
            bool drawn = false;
            for (const QString& family : font.families())
                drawn = drawn || covers(family, point);
            if (!drawn)
                missing += QString::fromUcs4(&point, 1);
        }
        EXPECT_EQ(missing.toStdString(), "") << "no family of " << font.families().join(", ").toStdString()
                                             << " draws these; fonts-noto-core and fonts-noto-cjk hold them";
    }
}

}  // namespace
}  // namespace whisker::test

// Every text of every page and dialog, in every shipped language, fits the room its
// control gives it: measured with the control's own font and rectangle (TextRooms).
#include <QComboBox>
#include <QFontMetricsF>
#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <utility>

#include "SessionWindowFixture.h"
#include "app/TextTable.h"
#include "descriptions/ProductCatalogue.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/MessageBoxDlg.h"
#include "ui/dialogs/SavingNotice.h"
#include "ui/dialogs/UpdateProgressDlg.h"
#include "ui/pages/macro/RecordEditDlg.h"
#include "ui/pages/performance/PaletteDlg.h"
#include "ui/pages/profile/ProfileDlg.h"
#include "update/UpdateFlow.h"
#include "update/UpdateTexts.h"

namespace whisker::test {
namespace {

// The texts a pack gives, by value: which ids a drawn text came from.
std::multimap<std::string, int> IdsByText(int lcid) {
    std::multimap<std::string, int> ids;
    for (int id = 1; id < 1000; ++id) {
        const std::string text = GetTextIn(lcid, id);
        if (!text.empty())
            ids.emplace(text, id);
    }
    return ids;
}

std::string IdsOf(const std::multimap<std::string, int>& ids, const std::string& text) {
    std::string found;
    for (auto [at, end] = ids.equal_range(text); at != end; ++at)
        found += (found.empty() ? "" : ",") + std::to_string(at->second);
    // A text made of a pack's text and more (a number, a name) names the pack's text.
    if (found.empty()) {
        for (const auto& [value, id] : ids) {
            if (value.size() > 3 && text.find(value) != std::string::npos)
                found += (found.empty() ? "" : ",") + std::to_string(id);
        }
    }
    return found.empty() ? "none" : found;
}

// "<lcid> <control> <part>" lines, each with a note: texts known not to fit yet, each a
// decision of its own.
std::set<std::string> KnownExceptions() {
    std::set<std::string> known;
    std::ifstream in(TestDataDir() + "text_fit_exceptions.txt");
    for (std::string line; std::getline(in, line);) {
        // What follows " #" is a note: the text and how far it is off.
        line = line.substr(0, line.find(" #"));
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        if (!line.empty() && line[0] != '#')
            known.insert(line);
    }
    return known;
}

// What does not fit in one control: wider or taller than its room.
std::string Misfit(const DUI::MControl::TextRoom& room) {
    const QFontMetricsF metrics(room.font);
    QSizeF needed;
    if (room.wraps) {
        needed = metrics.boundingRect(room.room, Qt::TextWordWrap, room.text).size();
    } else {
        needed = QSizeF(metrics.horizontalAdvance(room.text), metrics.height());
    }
    // Half a pixel for the rounding of the advances.
    if (needed.width() <= room.room.width() + 0.5 && needed.height() <= room.room.height() + 0.5)
        return {};
    std::ostringstream out;
    out << "needs " << std::lround(needed.width()) << "x" << std::lround(needed.height()) << ", has "
        << std::lround(room.room.width()) << "x" << std::lround(room.room.height());
    return out.str();
}

// A text cut to its room passes when the cut ends in an ellipsis and fits, and the control
// shows the whole text as its tooltip while that text is the one drawn (checked on the
// control's own box by choosing the entry there, which tells the page nothing).
bool CutWithWholeTextTip(const DUI::MControl& control, const DUI::MControl::TextRoom& room) {
    DUI::MControl::TextRoom cut = room;
    cut.text = control.DrawnCut(room);
    if (!cut.text.endsWith(QChar(0x2026)))
        return false;
    auto* box = control.findChild<QComboBox*>();
    if (!Misfit(cut).empty() || box == nullptr)
        return false;
    const int index = box->findText(room.text, Qt::MatchExactly);
    if (index < 0)
        return false;
    const int chosen = box->currentIndex();
    box->setCurrentIndex(index);
    const bool wholeTip = box->toolTip() == room.text;
    box->setCurrentIndex(chosen);
    return wholeTip;
}

class TextFitTest : public SessionWindowTest {
protected:
    void TearDown() override {
        SetCurrentLanguage(kLcidEnglish);
        SessionWindowTest::TearDown();
    }

    // Every text of every control of the dialog that does not fit; `known` ones are
    // counted apart.
    void Measure(const DUI::MDialog& dialog, int lcid) {
        for (DUI::MControl* control : dialog.GetControls()) {
            const std::string name = control->objectName().toStdString();
            for (const DUI::MControl::TextRoom& room : control->TextRooms()) {
                const std::string misfit = Misfit(room);
                if (misfit.empty() || CutWithWholeTextTip(*control, room))
                    continue;
                const std::string key = std::to_string(lcid) + " " + name + " " + room.part;
                if (known_.count(key)) {
                    knownMisfits_.insert(key);
                    continue;
                }
                misfits_.insert(key + " (text " + IdsOf(ids_, room.text.toStdString()) + ") \"" +
                                room.text.toStdString() + "\" " + misfit);
            }
        }
    }

    void ChooseLanguage(int lcid) {
        SetCurrentLanguage(lcid);
        ids_ = IdsByText(lcid);
        window_.PostMessage(ui::kMsgLanguage, 0, 0);
        QApplication::processEvents();
    }

    // The frame, the home screen, every page of the mouse and the settings page.
    void MeasureWindow(int lcid) {
        ShowTab(ui::kItemHome);
        Measure(window_, lcid);
        for (int item :
             {ui::kItemKeys, ui::kItemPerformance, ui::kItemMacro, ui::kItemLighting, ui::kItemDevice}) {
            ShowTab(item);
            QApplication::processEvents();
            // Built pages keep their controls (hidden panels too), so each is measured
            // with all it can show.
            Measure(window_, lcid);
        }
        window_.OnMessage(ui::kIdSettings, DUI::kNotifyClick, 0, 0);
        QApplication::processEvents();
        Measure(window_, lcid);
        window_.OnKeyDown(Qt::Key_Escape, 0);
        Measure(indicator_, lcid);
    }

    // The dialogs of their own, each made over the window in the current language.
    template <typename Dialog, typename... Arguments>
    void MeasureDialog(int lcid, Arguments&&... arguments) {
        Dialog dialog(std::forward<Arguments>(arguments)...);
        ASSERT_TRUE(dialog.Create(&window_));
        Measure(dialog, lcid);
        dialog.DestroyWindow();
    }

    // The About box, a two-button message, the update progress, the macro event editor and
    // the colour palette, with the texts the window gives them.
    void MeasureOtherDialogs(int lcid) {
        MeasureDialog<ui::AboutDlg>(lcid, ui::AboutInfo{0x105, "https://example.org", "https://example.org"});
        MeasureDialog<ui::CUIMessageBox>(lcid, GetText(update::kTextFirmwareUpdateTitle),
                                         GetText(update::kTextNeedsCable), ui::kMessageTwoButtons);
        MeasureDialog<ui::UpdateProgressDlg>(lcid, GetText(update::kTextSoftwareUpdate), std::string(),
                                             [] {});
        MeasureDialog<ui::RecordEditDlg>(lcid);
        MeasureDialog<ui::MousePaletteDlg>(lcid, 0xFF8000u);
    }

    void MeasureProfileList(int lcid) {
        EXPECT_TRUE(WhileModal<ui::ProfileDlg>(
            ui::ProfileDlg::kWindowName, [&] { window_.OnMessage(ui::kIdProfile, DUI::kNotifyClick, 0, 0); },
            [&](ui::ProfileDlg& dialog) {
                Measure(dialog, lcid);
                dialog.OnKeyDown(Qt::Key_Escape, 0);
            }));
    }

    std::multimap<std::string, int> ids_;
    std::set<std::string> known_ = KnownExceptions();
    std::set<std::string> misfits_;  // a control is measured on every page visit
    std::set<std::string> knownMisfits_;
};

TEST_F(TextFitTest, EveryTextFitsItsControlInEveryShippedLanguage) {
    const std::set<int> languages = ReadCatalogueIdentity(ShareDir()).languages;
    ASSERT_GE(languages.size(), 20u);
    SetSupportedLanguages(languages);
    ASSERT_TRUE(StartWithMouse());
    for (int lcid : languages) {
        SCOPED_TRACE(lcid);
        ChooseLanguage(lcid);
        MeasureWindow(lcid);
        MeasureDialog<ui::SaveWaitDlg>(lcid);
        MeasureOtherDialogs(lcid);
        MeasureProfileList(lcid);
    }
    // Every failure names language, control, part and text ids, so one list says it all.
    std::ostringstream report;
    for (const std::string& misfit : misfits_)
        report << misfit << "\n";
    EXPECT_TRUE(misfits_.empty()) << misfits_.size() << " texts do not fit (" << knownMisfits_.size()
                                  << " known exceptions left aside):\n"
                                  << report.str();
}

}  // namespace
}  // namespace whisker::test

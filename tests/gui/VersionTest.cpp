// One version everywhere: `whisker --version`, `whiskerctl --version` and the window's
// version caption say the same number.
#include <QProcess>
#include <QProcessEnvironment>
#include <sstream>

#include "GuiFixture.h"
#include "app/AppIdentity.h"
#include "app/AppRegistry.h"
#include "app/Language.h"
#include "app/TextTable.h"
#include "commandline/Whiskerctl.h"
#include "ui/main/DeviceMainDlg.h"
#include "ui/main/FrameIds.h"
#include "ui/main/WindowSizing.h"

namespace whisker::test {
namespace {

// What `whisker --version` prints after the program's name, or why there is nothing.
std::string WhiskerVersionOutput() {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program start without a display.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(environment);
    process.start(QString::fromStdString(BinDir() + "whisker"), {"--version"});
    // A program that has not ended within 15 seconds is killed. The returned message does not
    // begin with "whisker ", so the first assertion fails and prints it.
    if (!process.waitForFinished(15000)) {
        process.kill();
        return "(whisker --version did not end)";
    }
    return process.readAllStandardOutput().toStdString();
}

TEST(VersionTest, ProgramsAndWindowShowTheSameVersion) {
    ScopedXdgHome home;
    const std::string printed = WhiskerVersionOutput();
    ASSERT_EQ(printed.rfind("whisker ", 0), 0u) << printed;
    ASSERT_EQ(printed.back(), '\n') << printed;
    // Position 8 skips "whisker " and the length drops the newline; for example, "whisker 1.2.3\n"
    // (14 characters) gives substr(8, 5), which is "1.2.3".
    const std::string version = printed.substr(8, printed.size() - 9);
    ASSERT_FALSE(version.empty());

    std::ostringstream out;
    std::ostringstream err;
    // whiskerctl runs inside the test process, writing to the two streams.
    EXPECT_EQ(commandline::RunWhiskerctl({"--version"}, out, err), 0) << err.str();
    EXPECT_EQ(out.str(), "whiskerctl " + version + "\n");

    SetApplicationName("Whisker");
    SetSupportedLanguages({kLcidEnglish, kLcidChineseSimplified});
    ReadAppRegInt(kRegExitMode);
    ui::DeviceMainDlg window;
    SetCurrentLanguage(kLcidEnglish);
    window.Create(nullptr, "Whisker", 0x96000000u, 0, QRect(0, 0, ui::kDesignWidth, ui::kDesignHeight));
    for (const int language : {kLcidEnglish, kLcidChineseSimplified}) {
        SetCurrentLanguage(language);
        // The language message is posted, so the caption changes only once the event loop handles
        // it.
        window.PostMessage(ui::kMsgLanguage, 0, 0);
        const std::string expected = GetText(17) + ": v" + version;
        const auto caption = [&] { return window.GetControl(ui::kIdCaptionLine)->GetTitle(); };
        // The loop polls for up to 200 rounds of 5 ms, about one second, and stops as soon as the
        // caption matches.
        for (int i = 0; i < 200 && caption() != expected; ++i)
            QTest::qWait(5);
        EXPECT_EQ(caption(), expected) << language;
    }
    // English is restored so that later tests start in the default language.
    SetCurrentLanguage(kLcidEnglish);
    window.DestroyWindow();
    QApplication::processEvents();
}

}  // namespace
}  // namespace whisker::test

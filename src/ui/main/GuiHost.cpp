#include "ui/main/GuiHost.h"

#include <QApplication>
#include <QScreen>

#include "app/AppFolders.h"
#include "app/AppIdentity.h"
#include "ui/main/DeviceMainDlg.h"
#include "ui/main/FrameIds.h"
#include "ui/main/WindowSizing.h"
#include "ui/toolkit/Manager.h"
#include "ui/toolkit/Messages.h"
#include "ui/toolkit/Skin.h"
#include "ui/toolkit/Theme.h"

namespace whisker::ui {

namespace {

constexpr uint32_t kMainWindowStyle = 0x96000000u;  // pop-up, visible, clip siblings and children

ScreenFacts PrimaryScreenFacts() {
    ScreenFacts facts;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        facts.logicalSize = screen->size();
        facts.availableLogical = screen->availableSize();
        facts.devicePixelRatio = screen->devicePixelRatio();
    }
    return facts;
}

}  // namespace

GuiHost::GuiHost(int& argc, char** argv) : argc_(argc), argv_(argv) {}

GuiHost::~GuiHost() = default;

void GuiHost::RunModal(const StartOptions& options, platform::SingleInstance& instance) {
    application_ = std::make_unique<QApplication>(argc_, argv_);
    // Hidden in the tray is still running: only the exit paths end the application.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QString::fromStdString(ApplicationName()));
    QApplication::setFont(DUI::theme::MakeFont({}, 14, false));
    DUI::Manager::SetInstance(application_.get());
    // What the toolkit draws by itself follows the artwork's accent.
    if (const uint32_t accent = DUI::SkinAccentColor(GetSkinFolder()))
        DUI::Manager::m_select_color = accent;

    const WindowPlan plan = PlanMainWindow(PrimaryScreenFacts(), QSize(kDesignWidth, kDesignHeight));
    DeviceMainDlg window;
    window.Create(nullptr, DUI::Manager::GetDeviceName(), kMainWindowStyle, 0,
                  QRect(QPoint(0, 0), plan.windowSize));
    window.CenterWindow();

    // Later starts talk to the listener thread; their requests reach the window on the UI
    // thread through the poster, which is safe to use even after the window is gone.
    const DUI::WindowPoster poster = window.GetPoster();
    instance.Listen([poster](platform::InstanceRequest request) {
        if (request == platform::InstanceRequest::Quit) {
            poster.Post(kMsgOutside, 0, kMsgOutsideQuit);
        } else {
            poster.Post(kMsgBringForward, 0, 0);
        }
    });

    window.ShowModal(!options.hidden);
    window.DestroyWindow();
}

}  // namespace whisker::ui

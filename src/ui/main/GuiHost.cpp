#include "ui/main/GuiHost.h"

#include <cstdio>

#include <QApplication>
#include <QScreen>

#include "app/AppFolders.h"
#include "app/AppIdentity.h"
#include "commandline/ServedCommand.h"
#include "desktop/HostDesktop.h"
#include "host/SessionHost.h"
#include "ui/dialogs/DpiIndicatorDlg.h"
#include "ui/main/DeviceMainDlg.h"
#include "ui/main/FrameIds.h"
#include "ui/main/WindowSessionEvents.h"
#include "ui/main/WindowSizing.h"
#include "ui/toolkit/Manager.h"
#include "ui/toolkit/Messages.h"
#include "ui/toolkit/Skin.h"
#include "ui/toolkit/Theme.h"
#include "update/UpdateAgent.h"

namespace whisker::ui {

namespace {

constexpr uint32_t kMainWindowStyle = 0x96000000u;  // pop-up, visible, clip siblings and children

// The offscreen platform (tests, a window without a display) has no tray and cannot raise
// a window, and Qt says so on every start; these two notes of the platform are dropped,
// everything else Qt says is passed on.
QtMessageHandler g_qtMessages = nullptr;

void QuietOffscreenMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("systemTrayWindowChanged")) ||
        message.contains(QLatin1String("does not support raise()")))
        return;
    if (g_qtMessages != nullptr)
        g_qtMessages(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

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
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        g_qtMessages = qInstallMessageHandler(&QuietOffscreenMessages);
    // Hidden in the tray is still running: only the exit paths end the application.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QString::fromStdString(ApplicationName()));
    QApplication::setFont(DUI::theme::MakeFont({}, 14, false));
    DUI::Manager::SetInstance(application_.get());
    // What the toolkit draws by itself follows the artwork's accent.
    if (const uint32_t accent = DUI::SkinAccentColor(GetSkinFolder()))
        DUI::Manager::m_select_color = accent;

    // The mice: the real ones or the simulator, read by the worker from the start.
    host::HostOptions hostOptions;
    hostOptions.simulate = options.simulate;
    hostOptions.state_file = options.simulationState;
    hostOptions.trace_hid = options.traceHid;
    hostOptions.start_worker = true;
    hostOptions.watch_hotplug = true;
    host::SessionHost session(hostOptions);
    if (const std::string kept = session.SimulationStateMovedAside(); !kept.empty()) {
        std::fprintf(stderr,
                     "whisker: the simulator's state file %s could not be read; it was kept as %s and the "
                     "simulated mice start afresh\n",
                     hostOptions.state_file.c_str(), kept.c_str());
    }

    // Checks and downloads on a thread of their own; only a verified image goes to the worker.
    update::UpdateSettings updateSettings = update::LoadUpdateSettings(session.Catalogue());
    updateSettings.check_after_read = !options.simulate;
    update::UpdateAgent updates(session.Session(), session.Manager(), session.Events(), updateSettings);

    DeviceMainDlg window;
    window.SetCatalogue(&session.Catalogue());
    CreateMainWindow(window, DUI::Manager::GetDeviceName(), kMainWindowStyle, PrimaryScreenFacts());

    // Later starts talk to the listener thread; their requests reach the window on the UI
    // thread through the poster, which is safe to use even after the window is gone.
    const DUI::WindowPoster poster = window.GetPoster();
    // The mouse's own DPI changes show near the corner of the screen, even from the tray.
    DpiIndicatorDlg dpiIndicator;
    dpiIndicator.Create();
    WindowSessionEvents sessionEvents(poster, dpiIndicator.GetPoster(), window.JobResults());
    session.Events().AddListener(&sessionEvents);
    window.AttachSession(&session.Session(), &session.Store());
    window.AttachUpdates(&updates);
    // The performance page shows the stage the user makes current there as well.
    window.Services().SetDpiIndicator(dpiIndicator.GetPoster());
    window.SetEndGuard([&session] { return !session.Session().FirmwareTransferRunning(); });
    // whiskerctl hands its commands to this window while it runs: one owner per mouse.
    instance.Listen(
        [poster](platform::InstanceRequest request) {
            if (request == platform::InstanceRequest::Quit) {
                poster.Post(kMsgOutside, 0, kMsgOutsideQuit);
            } else {
                poster.Post(kMsgBringForward, 0, 0);
            }
        },
        [&session, poster](const std::string& body, platform::ReplySink& reply) {
            const int code = commandline::ServeCommand(body, session, reply);
            // A command may have renamed or imported a profile in the store: the window
            // shows the active profile's name and settings as the store has them now.
            poster.Post(kMsgSessionChanged, 0, session::kStateProfile);
            return code;
        });
    // The computer's resume and the battery notices, over the desktop's buses when it has them.
    desktop::HostDesktop desktopBuses(session);
    session.Start();

    // "-hide" leaves the window to the tray icon; a desktop without a tray shows it anyway.
    window.ShowModal(!options.hidden || !TrayIcon::DesktopHasTray());
    window.DestroyWindow();
    dpiIndicator.DestroyWindow();
    // The commands served use the session: they end before it goes.
    instance.EndConversations();
    session.Events().RemoveListener(&sessionEvents);
}

}  // namespace whisker::ui

/*
 * Works out the main window's size for the primary screen and creates the window at that size.
 * PlanMainWindow derives physical pixels and an effective DPI from the screen's pixel ratio and
 * lets DecideDpiAwareness choose. It then fits the design size into the free area, and
 * CreateMainWindow applies that plan.
 */
#include "ui/main/WindowSizing.h"

#include <QRect>
#include <cmath>

#include "ui/main/FrameIds.h"
#include "ui/toolkit/MDialog.h"

namespace whisker::ui {

WindowPlan PlanMainWindow(const ScreenFacts& screen, QSize designSize) {
    // A ratio of zero or below counts as 1.
    const double ratio = screen.devicePixelRatio > 0 ? screen.devicePixelRatio : 1.0;
    const ScreenSize physical{static_cast<int>(std::lround(screen.logicalSize.width() * ratio)),
                              static_cast<int>(std::lround(screen.logicalSize.height() * ratio))};
    // The effective DPI of the monitor is what Qt's scale factor stands for.
    MonitorDpiQuery query;
    query.status = MonitorDpiQuery::Status::Answered;
    // A ratio of 2 on a 1920 x 1080 logical screen gives 3840 x 2160 physical pixels and a DPI of
    // 192.
    query.dpiX = static_cast<int>(std::lround(96 * ratio));

    WindowPlan plan;
    plan.decision = DecideDpiAwareness(physical, query);
    QSizeF size(designSize);
    if (plan.decision.dpiAware)
        size /= ratio;
    const QSize room = screen.availableLogical;
    if (room.isValid() && !room.isEmpty() && (size.width() > room.width() || size.height() > room.height())) {
        // For example, an unscaled 1300 x 788 design in a 1280 x 680 area becomes about 1122 x
        // 680.
        size = size.scaled(QSizeF(room), Qt::KeepAspectRatio);
    }
    plan.windowSize =
        QSize(static_cast<int>(std::lround(size.width())), static_cast<int>(std::lround(size.height())));
    return plan;
}

void CreateMainWindow(DUI::MDialog& window, const std::string& name, uint32_t style,
                      const ScreenFacts& screen) {
    const QSize design(kDesignWidth, kDesignHeight);
    const WindowPlan plan = PlanMainWindow(screen, design);
    window.Create(nullptr, name, style, 0, QRect(QPoint(0, 0), design));
    window.SetResizable((design / 2).boundedTo(plan.windowSize));
    window.MoveWindow(QRect(QPoint(0, 0), plan.windowSize));
    window.CenterWindow();
}

}  // namespace whisker::ui

#pragma once

#include <memory>

#include "app/Startup.h"

class QApplication;

// The graphical front end's part of the start-up: it makes the Qt application when the
// main window is about to run (so that a second start, which only talks to the first,
// never needs a display), applies the DPI decision and runs the main window until the
// application ends.
namespace whisker::ui {

class GuiHost : public MainWindowHost {
public:
    GuiHost(int& argc, char** argv);
    ~GuiHost() override;

    void RunModal(const StartOptions& options, platform::SingleInstance& instance) override;

private:
    int& argc_;
    char** argv_;
    // Outlives the single-instance listener, which may still post while start-up unwinds.
    std::unique_ptr<QApplication> application_;
};

}  // namespace whisker::ui

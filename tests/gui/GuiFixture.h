#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QRect>
#include <QTest>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"
#include "ui/toolkit/MControl.h"
#include "ui/toolkit/MDialog.h"

namespace whisker::test {

// One notification as the dialog's OnMessage saw it.
struct Notice {
    int id;
    int code;
    DUI::WPARAM wParam;
    DUI::LPARAM lParam;
    bool operator==(const Notice& other) const {
        return id == other.id && code == other.code && wParam == other.wParam && lParam == other.lParam;
    }
};

// A dialog that records what reaches its slots.
class RecordingDialog : public DUI::MDialog {
public:
    std::vector<std::string> calls;
    std::vector<Notice> notices;
    std::vector<Notice> messages;  // id = message
    std::vector<int> timers;
    // Set when a posted message ran on another thread than the one that made the dialog.
    bool messageOffThread = false;
    std::thread::id uiThread = std::this_thread::get_id();
    std::function<void(RecordingDialog&)> buildUI;

    int OnCreate() override {
        calls.push_back("OnCreate");
        return 0;
    }
    int OnInitDialog() override {
        calls.push_back("OnInitDialog");
        return MDialog::OnInitDialog();
    }
    void InitUI(const QRect& client) override {
        calls.push_back("InitUI " + std::to_string(client.width()) + "x" + std::to_string(client.height()));
        if (buildUI)
            buildUI(*this);
    }
    void UISize(const QRect& client) override {
        calls.push_back("UISize " + std::to_string(client.width()) + "x" + std::to_string(client.height()));
        MDialog::UISize(client);
    }
    int OnMessage(int id, int code, DUI::WPARAM wParam, DUI::LPARAM lParam) override {
        notices.push_back(Notice{id, code, wParam, lParam});
        return 1;
    }
    intptr_t OnWindowMessage(unsigned message, DUI::WPARAM wParam, DUI::LPARAM lParam) override {
        if (std::this_thread::get_id() != uiThread)
            messageOffThread = true;
        messages.push_back(Notice{static_cast<int>(message), 0, wParam, lParam});
        return MDialog::OnWindowMessage(message, wParam, lParam);
    }
    void OnTimer(int id) override { timers.push_back(id); }

    // Codes notified by one control, in order.
    std::vector<int> CodesOf(int id) const {
        std::vector<int> codes;
        for (const Notice& notice : notices) {
            if (notice.id == id)
                codes.push_back(notice.code);
        }
        return codes;
    }
};

// Every GUI test runs with its own XDG folders and a 1300 x 788 dialog made on demand.
class GuiTest : public ::testing::Test {
protected:
    void TearDown() override {
        dialog_.DestroyWindow();
        QApplication::processEvents();
    }

    RecordingDialog& Open(std::function<void(RecordingDialog&)> build = {}, QSize size = QSize(1300, 788)) {
        dialog_.buildUI = std::move(build);
        dialog_.Create(nullptr, "TestDialog", DUI::kWsPopup, 0, QRect(QPoint(0, 0), size));
        dialog_.ShowWindow(DUI::kSwShow);
        return dialog_;
    }

    template <typename T>
    T* Make(const std::string& className, int id, const QRect& rect, const std::string& title = {}) {
        return dynamic_cast<T*>(dialog_.CreateControl(className, id, rect, title));
    }

    // Runs the event loop until `done` or the time is up (then the test fails on its own
    // expectations).
    static bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < ms)
            QTest::qWait(5);
        return done();
    }

    ScopedXdgHome home_;
    RecordingDialog dialog_;
};

}  // namespace whisker::test

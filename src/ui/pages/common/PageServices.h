#pragma once

#include <cstdint>

#include "actions/Action.h"
#include "descriptions/MouseDescription.h"
#include "session/DeviceJob.h"
#include "session/DeviceSession.h"

namespace whisker {
class SettingsDatabase;
}

// What a page needs from the window that hosts it, without Qt: the store of the open
// product, the session's state, the jobs that send a change, and a question to the user.
// A page's model takes this interface, so its rules (what a click stores, which job it
// posts) are tested with a fake and no window.
namespace whisker::ui {

// Button kinds of a question (the message box's kinds).
enum class AskButtons { kOk, kOkCancel };
// The answer to a question: 1 accepted, 2 cancelled or closed.
inline constexpr int kAnswerAccepted = 1;
inline constexpr int kAnswerCancelled = 2;

class PageServices {
public:
    virtual ~PageServices();

    // The settings database of the open product; nullptr before one is open.
    virtual SettingsDatabase* Store() = 0;
    // The device state as the session last published it (a copy).
    virtual session::DeviceState State() const = 0;
    // The description of the open product.
    virtual MouseDescription Description() const = 0;

    // A change is stored; this sends it. The job goes to the worker and the saving notice
    // follows it with the job's result (saved, or not saved and why). Returns the ticket,
    // 0 when there is no session.
    virtual uint64_t PostWrite(session::JobRequest request) = 0;
    // A job that does not write a change of the user's (a read, a profile switch).
    virtual uint64_t PostJob(session::JobRequest request) = 0;

    // Asks the user with language texts; kAnswerAccepted or kAnswerCancelled.
    virtual int Ask(int titleText, int messageText, AskButtons buttons) = 0;

    // Shows a DPI value the user just made current on the on-screen DPI indicator (when the
    // mouse's description lets it show). Does nothing by default.
    virtual void ShowDpiIndicator(int /*dpi*/) {}

    // A page stored something that other pages show (session::StateAspect bits, e.g. the
    // macros the key page offers): the window's built pages read those aspects again, as
    // after a change of the session's state. Does nothing by default.
    virtual void StoreChanged(unsigned /*aspects*/) {}

    // An action failed before anything was posted (the store refused the change): the user
    // is told as of a write that failed. A posted job's failure is told when it ends.
    virtual void ShowUnsentFailure(const Error& /*failure*/) {}
};

// Passes `result` on to ShowUnsentFailure when the action failed before it posted a job.
actions::ActionResult TellUnsentFailure(PageServices& services, actions::ActionResult result);

// The window's way of sending an action's job: posted as a write, so the saving notice
// follows it; the result is not waited for.
class PostingJobSender : public actions::JobSender {
public:
    explicit PostingJobSender(PageServices& services) : services_(services) {}
    std::optional<session::JobResult> Send(const session::JobRequest& request, uint64_t& ticket) override;

private:
    PageServices& services_;
};

}  // namespace whisker::ui

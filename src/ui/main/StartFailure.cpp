#include "ui/main/StartFailure.h"

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QMessageBox>

#include "platform/Utf8.h"
#include "ui/main/DisplayCheck.h"

namespace whisker::ui {

namespace {

// Qt ends the process when it cannot open the display it was told to use; a start that
// already failed must not turn into a crash, so the box is only tried on a display that
// answers.
bool DisplayNamed() {
    return MissingDisplay().empty();
}

}  // namespace

void ReportStartFailure(int& argc, char** argv, const std::string& reason) {
    std::fprintf(stderr, "whisker: %s\n", reason.c_str());
    const char* requested = std::getenv("QT_QPA_PLATFORM");
    if (requested != nullptr && !PlatformIsSeen(requested))
        return;
    if (!DisplayNamed())
        return;
    QApplication application(argc, argv);
    if (!PlatformIsSeen(QGuiApplication::platformName().toStdString()))
        return;
    // Qt's own box: the skin and language packs may be what is missing.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Whisker"), QStringLiteral("Whisker cannot start."),
                    QMessageBox::Close);
    box.setInformativeText(QString::fromStdString(platform::AsSentence(reason)));
    box.exec();
}

}  // namespace whisker::ui

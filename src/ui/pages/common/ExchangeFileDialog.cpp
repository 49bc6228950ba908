/*
 * Runs one modal Qt file dialog for an XML exchange file and returns its path, updating the
 * caller's `lastFolder` so the next call opens where this one ended.
 */
#include "ui/pages/common/ExchangeFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include "ui/toolkit/MDialog.h"

namespace whisker::ui {

std::string AskForExchangeFile(DUI::MDialog* parent, const ExchangeFileRequest& request,
                               QString& lastFolder) {
    // An empty folder, as on the first call, falls back to the user's documents folder.
    if (lastFolder.isEmpty())
        lastFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The pattern in brackets is what Qt filters by; the name before it is for the user.
    const QString filter = QString::fromStdString(request.fileType) + QStringLiteral(" (*.xml)");
    QFileDialog dialog(parent ? parent->GetSafeHwnd() : nullptr, QString::fromStdString(request.title),
                       lastFolder, filter);
    dialog.setAcceptMode(request.exporting ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Opening accepts only an existing file; saving accepts a new name, and the default suffix
    // turns a typed "macros" into "macros.xml".
    dialog.setFileMode(request.exporting ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    if (request.exporting)
        dialog.selectFile(QString::fromStdString(request.suggestedName));
    // Cancelling, or accepting with nothing selected, returns an empty path and leaves
    // `lastFolder` unchanged.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString path = dialog.selectedFiles().constFirst();
    lastFolder = QFileInfo(path).absolutePath();
    return path.toStdString();
}

}  // namespace whisker::ui

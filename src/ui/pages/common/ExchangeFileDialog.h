#pragma once

#include <QString>
#include <string>

namespace DUI {
class MDialog;
}

// The desktop's file dialog for the XML exchange files (profiles, macros): it opens in the
// folder used last (the user's documents the first time), suggests a name when saving and
// adds ".xml" when the user leaves it out.
namespace whisker::ui {

struct ExchangeFileRequest {
    std::string title;          // the dialog's caption
    std::string fileType;       // the files' name in the filter, a language text ("Profile files")
    bool exporting = false;     // saving a file rather than opening one
    std::string suggestedName;  // saving only
};

// The chosen path; empty when the user cancelled. `lastFolder` is where the dialog opens
// and becomes the chosen file's folder.
std::string AskForExchangeFile(DUI::MDialog* parent, const ExchangeFileRequest& request, QString& lastFolder);

}  // namespace whisker::ui

#include "ui/main/QtLanguage.h"

#include <memory>

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

#include "ui/toolkit/Theme.h"

namespace whisker::ui {

namespace {

struct QtTranslation {
    int lcid;
    const char* name;
};

// The Portuguese pack is written in Brazilian Portuguese, and Qt's Portuguese is too.
constexpr QtTranslation kQtTranslations[] = {
    {2052, "zh_CN"}, {1028, "zh_TW"}, {1025, "ar"}, {1031, "de"}, {1034, "es"},    {1036, "fr"}, {1038, "hu"},
    {1040, "it"},    {1041, "ja"},    {1042, "ko"}, {1045, "pl"}, {1049, "ru"},    {1054, "th"}, {1055, "tr"},
    {1057, "id"},    {1058, "uk"},    {1066, "vi"}, {1086, "ms"}, {2070, "pt_BR"},
};

std::unique_ptr<QTranslator>& InstalledTranslator() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

}  // namespace

QString QtTranslationName(int lcid) {
    for (const QtTranslation& translation : kQtTranslations) {
        if (translation.lcid == lcid)
            return QString::fromLatin1(translation.name);
    }
    return {};
}

bool FollowInterfaceLanguage(int lcid) {
    // The font first: the widgets Qt draws take it when the translation below makes them
    // lay out their texts again.
    QApplication::setFont(DUI::theme::MakeFont({}, 14, false));
    std::unique_ptr<QTranslator>& installed = InstalledTranslator();
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    const QString name = QtTranslationName(lcid);
    if (name.isEmpty())
        return false;
    // Only the language's own file: QTranslator::load would settle for a shorter name
    // ("qtbase.qm") when it is missing.
    const QString path = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_") +
                         name + QStringLiteral(".qm");
    auto translator = std::make_unique<QTranslator>();
    if (!QFileInfo(path).isFile() || !translator->load(path))
        return false;
    // The window decides its direction; Qt would take one from the translation
    // (its "QT_LAYOUT_DIRECTION" text) while none was set.
    const Qt::LayoutDirection direction = QGuiApplication::layoutDirection();
    QCoreApplication::installTranslator(translator.get());
    QGuiApplication::setLayoutDirection(direction);
    installed = std::move(translator);
    return true;
}

}  // namespace whisker::ui

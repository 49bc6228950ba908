#include "storage/ProfileNames.h"

#include "app/TextTable.h"

namespace whisker {

namespace {

// The words that begin default profile names, in comparison order. The language packs'
// own words come first, so that a longer word is not taken for a shorter one it starts
// with ("Profilo" for "Profil", "設定檔" for "設定"). The words earlier versions named
// profiles with follow, unchanged, so those names still follow the language; among them
// the Turkish entry is the language's own name, and the Polish one starts with a blank
// and is compared as it stands.
const char* const kDefaultWords[] = {
    // Text 61 of the current packs, where it differs from the words below.
    "ملف التعريف",
    "設定檔",
    "Perfil",
    "Profilo",
    "プロファイル",
    "프로필",
    "Профиль",
    "โปรไฟล์",
    "Профіль",
    "Hồ sơ",
    // The words of earlier versions.
    "Profile",
    "配置",
    "設定",
    "لتكوين",
    "Konfiguration",
    "Configuración",
    "Configuration",
    "Beállítások",
    "Configurazione",
    "構成",
    "설정",
    " Ustawienia",
    "Конфигурация",
    "การตั้งค่า",
    "Türkçe",
    "Pengaturan",
    "Конфігурація",
    "Cấu hình",
    "Profil",
    "Configuração",
};

}  // namespace

std::string ProfileWord() {
    const std::string word = GetText(kProfileWordTextId);
    return word.empty() ? std::string("Profile") : word;
}

std::string InitialProfileName(const std::string& word, int number) {
    return word + " " + std::to_string(number);
}

std::string DisplayProfileName(const std::string& storedName, const std::string& word) {
    if (word.empty()) {
        return storedName;
    }
    for (const char* defaultWord : kDefaultWords) {
        // The rule compares the name's first UTF-16 units with the word. Every word is
        // made of whole characters of the Basic Multilingual Plane, so that comparison
        // matches exactly when the name's UTF-8 bytes start with the word's bytes.
        const std::string candidate(defaultWord);
        if (storedName.compare(0, candidate.size(), candidate) == 0) {
            // "Profile 1" keeps its one blank before the number.
            const std::string rest = storedName.substr(candidate.size());
            return word + (rest.empty() || rest[0] == ' ' ? "" : " ") + rest;
        }
    }
    return storedName;
}

}  // namespace whisker

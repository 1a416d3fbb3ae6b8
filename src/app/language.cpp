#include "app/language.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMessageBox>
#include <QString>

#include <fstream>
#include <string_view>
#include <system_error>

#include "build_info.h"

namespace tolvaro {

namespace {

constexpr const char* kMissingFileSuffix = " not found!";

std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The texts are UTF-8 and so is the program's own text: a valid line stays as it is, and each
// byte that does not belong to a valid UTF-8 sequence becomes "_".
std::string decodeUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2
                           : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        if (length > text.size() - i) {
            length = 0;
        }
        for (std::size_t j = 1; j < length; ++j) {
            const auto next = static_cast<unsigned char>(text[i + j]);
            // The second byte also rules out overlong forms, surrogates and code points past U+10FFFF.
            const unsigned char low = j > 1 ? 0x80 : lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
            const unsigned char high = j > 1 ? 0xBF : lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
            if (next < low || next > high) {
                length = 0;
                break;
            }
        }
        if (length == 0) {
            out += '_';
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

// One line of a language file (without its LF) as the text of its entry.
std::string entryText(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    line = line.substr(0, line.find('\0'));
    return decodeUtf8(trimBlanks(line));
}

bool isFile(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

}  // namespace

std::filesystem::path ChooseLanguageFile(const std::filesystem::path& folder,
                                         const std::string& languageName) {
    if (!languageName.empty()) {
        auto own = folder / (languageName + kLanguageFileExtension);
        if (isFile(own)) {
            return own;
        }
    }
    return folder / kFallbackLanguageFile;
}

bool ReadLanguageFile(const std::filesystem::path& path, LanguageTable& table) {
    if (!isFile(path)) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    LanguageTable texts;
    std::string line;
    for (std::size_t k = 0; k < texts.size() && std::getline(in, line); ++k) {
        texts[k] = entryText(line);
    }
    table = std::move(texts);
    return true;
}

bool LoadLanguage() {
    const std::filesystem::path folder =
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) /
        kLanguageFolderName;
    const std::string language =
        QLocale::languageToString(QLocale::system().language()).toStdString();
    const std::filesystem::path file = ChooseLanguageFile(folder, language);
    if (ReadLanguageFile(file, LangText)) {
        return true;
    }
    // Without texts the program has nothing to show, so this one message is fixed English.
    const QString title = QString::fromUtf8(build::kProductName) + QLatin1Char(' ') +
                          QString::fromUtf8(build::kFileVersion);
    QMessageBox::critical(nullptr, title,
                          QString::fromStdString(file.string()) + QLatin1String(kMissingFileSuffix));
    return false;
}

}  // namespace tolvaro

/*
 * Finds the folder of language files, picks the user's file or the English fallback, and reads its
 * lines into a fixed-size table of texts. LoadLanguage drives the chain: LanguageFolder gives the
 * folder, then ReadUsersLanguage tries ChooseLanguageFile's pick and after it English.lng. Each
 * read goes through ReadLanguageFile, which builds a whole new table before it replaces the
 * caller's, so a failed read leaves the caller's table as it was. Only when both reads fail does
 * LoadLanguage show a fixed-English error box and return false.
 */
#include "app/language.h"

#include <QLocale>
#include <QMessageBox>
#include <QString>

#include <fstream>
#include <string_view>
#include <system_error>

#include "build_info.h"
#include "support/folders.h"
#include "support/text.h"
#include "support/text_edges.h"

namespace tolvaro {

namespace {

// Appended to the fallback file's path in the error box, the one text that does not come from the
// language table.
constexpr const char* kMissingFileSuffix = " not found!";
// The installed tree's read-only files relative to the program's folder (from the install layout).
constexpr const char* kInstalledDataFolder = TOLVARO_INSTALLED_DATA;

// One line of a language file (without its LF) as the text of its entry.
std::string entryText(std::string_view line) {
    // getline already removed the LF; one CR before it goes too, so CR LF files give the same
    // entries as LF files.
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    // The line is cut at its first NUL first, then trimmed, and only then decoded from UTF-8.
    return DecodeUTF8(std::string(detail::TrimBlanks(detail::BeforeZero(line))));
}

// A file-system error counts as "not a file" instead of throwing; a folder or a missing path also
// gives false.
bool isFile(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

}  // namespace

// A Languages folder beside the program wins. Otherwise the installed path is built relative to
// the program's folder and normalised, without checking that it exists.
std::filesystem::path LanguageFolder(const std::filesystem::path& programFolder) {
    const std::filesystem::path beside = programFolder / kLanguageFolderName;
    std::error_code ignored;
    if (std::filesystem::is_directory(beside, ignored)) {
        return beside;
    }
    return (programFolder / kInstalledDataFolder / kLanguageFolderName).lexically_normal();
}

std::filesystem::path ChooseLanguageFile(const std::filesystem::path& folder,
                                         const std::string& languageName) {
    // An empty name goes straight to the fallback, so a path of ".lng" alone is never tried.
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
    // Stops at the table's size or the file's end, whichever comes first. Extra lines are ignored,
    // and missing ones leave their entries empty because texts starts as empty strings.
    for (std::size_t k = 0; k < texts.size() && std::getline(in, line); ++k) {
        texts[k] = entryText(line);
    }
    // End of file sets only eof and fail; bad means the stream itself failed, and the caller's
    // table then stays untouched.
    if (in.bad()) {
        return false;  // a read error, not the end of the file
    }
    table = std::move(texts);
    return true;
}

bool ReadUsersLanguage(const std::filesystem::path& folder, const std::string& languageName, LanguageTable& table) {
    const std::filesystem::path file = ChooseLanguageFile(folder, languageName);
    if (ReadLanguageFile(file, table)) {
        return true;
    }
    const std::filesystem::path fallback = folder / kFallbackLanguageFile;
    // When the first choice already was English.lng, it is not read a second time.
    return file != fallback && ReadLanguageFile(fallback, table);
}

bool LoadLanguage() {
    const std::filesystem::path folder = LanguageFolder(ProgramFolder());
    const std::string language =
        QLocale::languageToString(QLocale::system().language()).toStdString();
    // The name is Qt's English name of the system locale's language, so a German system looks for
    // German.lng.
    if (ReadUsersLanguage(folder, language, LangText)) {
        return true;
    }
    // The message always names the fallback file, even when the user's own file was the first one
    // missing.
    const std::filesystem::path file = folder / kFallbackLanguageFile;
    // Without texts the program has nothing to show, so this one message is fixed English.
    const QString title = QString::fromUtf8(build::kProductName) + QLatin1Char(' ') +
                          QString::fromUtf8(build::kFileVersion);
    // No parent window, because this runs before any widget exists.
    QMessageBox::critical(nullptr, title,
                          QString::fromStdString(file.string()) + QLatin1String(kMissingFileSuffix));
    return false;
}

}  // namespace tolvaro

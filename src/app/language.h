// The user's language: which language file to read and how its lines become LangText entries.
#pragma once

#include <array>
#include <filesystem>
#include <string>

#include "support/lang_text.h"

namespace tolvaro {

using LanguageTable = std::array<std::string, kLangTextCount>;

// The language files lie in this folder beside the program (build tree), or in the program's
// shared-data folder of an installed tree.
inline constexpr const char* kLanguageFolderName = "Languages";
inline constexpr const char* kLanguageFileExtension = ".lng";
// Read whenever the user's language has no file of its own.
inline constexpr const char* kFallbackLanguageFile = "English.lng";

// The folder of the language files for the program in programFolder: Languages/ beside it when
// that exists, otherwise the one of the installed tree, <prefix>/share/tolvaroplayer/Languages
// for <prefix>/bin, found relative to programFolder so a tree moved to another prefix still
// works (the folder may not exist either).
std::filesystem::path LanguageFolder(const std::filesystem::path& programFolder);

// "<folder>/<languageName>.lng" when that file exists, otherwise "<folder>/English.lng" (which
// may not exist either: the caller finds out when it reads it).
std::filesystem::path ChooseLanguageFile(const std::filesystem::path& folder,
                                         const std::string& languageName);

// Replaces the table with the file's texts: line k + 1 becomes entry k, for at most the table's
// size in lines; entries the file has no line for become empty. A line ends at LF, and a CR right
// before it is dropped, so both CR LF and LF files read the same. Each line is cut at its first
// NUL, trimmed of spaces at both ends and decoded from UTF-8; a byte-order mark is not skipped
// and stays in entry 0. Returns false when the file cannot be opened or read (the table is then
// untouched).
bool ReadLanguageFile(const std::filesystem::path& path, LanguageTable& table);

// Reads the user's language file from the folder, or English.lng when the user's file is missing
// or cannot be read. False when English.lng cannot be read either (the table is then untouched).
bool ReadUsersLanguage(const std::filesystem::path& folder, const std::string& languageName, LanguageTable& table);

// Fills LangText from the language file of the user's language, or from English.lng. When neither
// exists, shows a critical message box naming the missing file and returns false: the program must
// then end with a non-zero status. Needs the QApplication; call once before any widget is made.
bool LoadLanguage();

}  // namespace tolvaro

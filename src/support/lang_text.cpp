/*
 * Defines the language text table; every entry starts as empty text.
 */
#include "support/lang_text.h"

namespace tolvaro {

std::array<std::string, kLangTextCount> LangText;

}  // namespace tolvaro

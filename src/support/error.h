// The error record every handler reads, and the one-line report built from it.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace tolvaro {

// Source text of errors the program raises without naming a component. A report leaves the
// source out when it is empty or equal to this text, as it does for ordinary run-time errors.
inline constexpr std::string_view kDefaultErrorSource = "TolvaroPlayer";

// Number given to a std::exception that is not an ErrorRecord (bad_alloc, out_of_range, ...).
inline constexpr std::int32_t kForeignErrorNumber = -1;

// Number and text of a failed file operation.
inline constexpr std::int32_t kFileAccessError = 75;
inline constexpr std::string_view kFileAccessText = "Path/File access error";

// An operation's failure, thrown by the code that detects it and caught by the procedure's
// protected block (see guarded.h). The six fields are the ones a report reads.
class ErrorRecord : public std::exception {
public:
    ErrorRecord(std::int32_t number, std::string description,
                std::string_view source = kDefaultErrorSource);

    const char* what() const noexcept override { return Description.c_str(); }

    std::int32_t Number = 0;
    std::string Description;
    std::string Source;
    std::int32_t HResult = 0;       // result code behind the error, 0 if none
    std::int32_t Exception = 0;     // processor exception code, 0 if none
    std::int32_t LastDllError = 0;  // errno left by the failed system call, 0 if none
};

// A record for a failed system call: LastDllError is the errno value at the moment of the call,
// read before anything else can change it.
ErrorRecord SystemError(std::int32_t number, std::string_view description);
ErrorRecord SystemError(std::int32_t number, std::string_view description, int systemCode);

// The record behind any std::exception: an ErrorRecord as it is; a std::system_error carries
// its code as LastDllError; anything else gets kForeignErrorNumber and its what() text.
ErrorRecord ErrorRecordOf(const std::exception& error);

// The report text. With a prefix (even an empty one) it starts with the prefix and " - ";
// without one (std::nullopt) it starts with "Err.Number = ". Callers usually pass "" and put
// their own words in front: "Error on X " + ErrorReport("", e).
std::string ErrorReport(const std::optional<std::string>& prefix, const ErrorRecord& error);
std::string ErrorReport(const std::optional<std::string>& prefix, const std::exception& error);

// The system's description of an error code in the user's language; empty for a code the
// system does not know.
std::string SystemMessage(int code);

}  // namespace tolvaro

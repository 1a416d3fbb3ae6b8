// The protected block: one try/catch at a procedure's boundary. A failure inside the body is
// written to the debug log as one line and the procedure returns its neutral result.
//
//     bool ok = guarded("init_libmpv", [&] { ...; return true; });        // false on failure
//     std::string s = guardedPlain("DecodeUTF8", [&] { ... });            // logs the bare description
//     guardedWorker("AudioPipeIn handle=" + std::to_string(ch), [&] { ... });
//
// Only std::exception (and so ErrorRecord) is caught; anything else is a programming fault and
// keeps unwinding.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tolvaro {

// How the failure line is written.
enum class GuardStyle {
    Report,       // "Error on " + name + " " + ErrorReport("", e)
    Description,  // "Error on " + name + " " + e.what()
    Worker,       // ThreadIdText() + " - Error on " + name + " - " + ErrorReport(std::nullopt, e)
};

// The calling thread's system id in decimal, the way worker threads begin their log lines.
std::string ThreadIdText();

// Writes the failure line for `error` (never throws).
void LogGuardFailure(GuardStyle style, std::string_view name, const std::exception& error) noexcept;

template <typename Body>
using GuardResult = std::invoke_result_t<Body&>;

// The body's result, or `fallback` after logging the failure.
template <typename Body>
GuardResult<Body> guardedAs(GuardStyle style, std::string_view name, Body&& body,
                            std::type_identity_t<GuardResult<Body>> fallback) {
    try {
        return body();
    } catch (const std::exception& error) {
        LogGuardFailure(style, name, error);
        return fallback;
    }
}

// The body's result, or its type's default value (nothing for void) after logging the failure.
template <typename Body>
GuardResult<Body> guardedAs(GuardStyle style, std::string_view name, Body&& body) {
    try {
        return body();
    } catch (const std::exception& error) {
        LogGuardFailure(style, name, error);
        if constexpr (!std::is_void_v<GuardResult<Body>>) {
            return GuardResult<Body> {};
        }
    }
}

// Failure line with the error report; returns the neutral value (false, 0, empty text) or the
// fallback given after the body.
template <typename Body, typename... Fallback>
auto guarded(std::string_view name, Body&& body, Fallback&&... fallback) {
    return guardedAs(GuardStyle::Report, name, std::forward<Body>(body), std::forward<Fallback>(fallback)...);
}

// Failure line with the bare error description.
template <typename Body, typename... Fallback>
auto guardedPlain(std::string_view name, Body&& body, Fallback&&... fallback) {
    return guardedAs(GuardStyle::Description, name, std::forward<Body>(body), std::forward<Fallback>(fallback)...);
}

// For worker threads: the line begins with the thread id.
template <typename Body, typename... Fallback>
auto guardedWorker(std::string_view name, Body&& body, Fallback&&... fallback) {
    return guardedAs(GuardStyle::Worker, name, std::forward<Body>(body), std::forward<Fallback>(fallback)...);
}

}  // namespace tolvaro

#ifndef SERVICES_WIN_VERIFY_H
#define SERVICES_WIN_VERIFY_H

#include <windows.h>

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "services/win/OdsLogger.h"

// VERIFY(expression, context) tests one step that can fail. It evaluates the
// expression exactly once, in every build, and yields true when the step
// passed; when it failed it prints a check report on the debugger console
// through OdsLogger() and yields false. The context says how the value is
// judged and what the report explains:
//   CONTEXT_NONE        fails on zero; no explanation
//   CONTEXT_ERRNO       fails on zero; the message for errno
//   CONTEXT_HRESULT     the value is a status code and fails unless it is 0;
//                       the system message for the code
//   CONTEXT_LAST_ERROR  fails on zero; the system message for the thread's
//                       last error, read right after the expression
//   any const char*     fails on zero; that text (for example "Invariant")
//
//   if (!VERIFY(IsValid(), CONTEXT_NONE)) return false;

// A context: one of the kinds below, or the address of a context text. No
// text can lie at the addresses of the kinds.
typedef uintptr_t VerifyContext;

const VerifyContext CONTEXT_NONE = 1;
const VerifyContext CONTEXT_ERRNO = 2;
const VerifyContext CONTEXT_HRESULT = 3;
const VerifyContext CONTEXT_LAST_ERROR = 4;

#ifdef _MSC_VER
#define VERIFY_FUNCTION_SIGNATURE __FUNCSIG__
#else
#define VERIFY_FUNCTION_SIGNATURE __PRETTY_FUNCTION__
#endif

#define VERIFY(expression, context)                                          \
    ::verify_detail::Check(::verify_detail::ValueOf(expression),             \
                           ::verify_detail::ContextOf(context), #expression, \
                           VERIFY_FUNCTION_SIGNATURE, __FILE__, __LINE__)

namespace verify_detail {

const size_t TEXT_SIZE = 1024;

// What a check needs of the value of its expression: its truth, and the
// status code it stands for when it is one.
struct CheckedValue {
    bool is_nonzero;
    uint32_t status;
};

inline uint32_t StatusOf(long long value) { return static_cast<uint32_t>(value); }
inline uint32_t StatusOf(const volatile void* pointer) { return pointer != NULL; }

template <class Value>
inline CheckedValue ValueOf(const Value& value) {
    const CheckedValue checked = {!!value, StatusOf(value)};
    return checked;
}

inline VerifyContext ContextOf(VerifyContext kind) { return kind; }
inline VerifyContext ContextOf(const char* text) { return reinterpret_cast<VerifyContext>(text); }

inline void CopyText(char* buffer, const char* text) { snprintf(buffer, TEXT_SIZE, "%s", text); }

// The system message for `code`, with its own line break, into `buffer`.
inline void ExplainCode(char* buffer, uint32_t code) {
    if (::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, code,
                         LANG_USER_DEFAULT, buffer, TEXT_SIZE, NULL) == 0)
        snprintf(buffer, TEXT_SIZE, "UNKNOWN ERROR 0x%X!", static_cast<unsigned>(code));
}

// Settles whether the step failed and, if so, its context text. The error
// state is read first, before any call could change it.
inline bool Failed(const CheckedValue& value, VerifyContext context, char* context_text) {
    context_text[0] = 0;
    if (context == CONTEXT_HRESULT) {
        if (value.status == 0) return false;
        ExplainCode(context_text, value.status);
        return true;
    }
    if (value.is_nonzero) return false;
    if (context == CONTEXT_LAST_ERROR)
        ExplainCode(context_text, ::GetLastError());
    else if (context == CONTEXT_ERRNO)
        CopyText(context_text, strerror(errno));
    else if (context != CONTEXT_NONE)
        CopyText(context_text, reinterpret_cast<const char*>(context));
    return true;
}

// Prints the four-line report of a failed check. Each part is cut at its
// buffer's size; the whole report is cut by the logger's line buffer.
inline void Report(const char* expression_text, const char* context_text, const char* signature,
                   const char* file, int line) {
    char first_part[TEXT_SIZE];
    char context_line[TEXT_SIZE];
    char second_part[TEXT_SIZE];
    snprintf(first_part, TEXT_SIZE, "Expression  %s  failed!", expression_text);
    snprintf(context_line, TEXT_SIZE, "\nContext: %s ", context_text);
    strncat(first_part, context_line, TEXT_SIZE - 1 - strlen(first_part));
    snprintf(second_part, TEXT_SIZE, "%s,\n%s(%ld)", signature, file, static_cast<long>(line));
    OdsLogger().PrintLine("%s\n%s", first_part, second_part);
}

inline bool Check(const CheckedValue& value, VerifyContext context, const char* expression_text,
                  const char* signature, const char* file, int line) {
    char context_text[TEXT_SIZE];
    if (!Failed(value, context, context_text)) return true;
    Report(expression_text, context_text, signature, file, line);
    return false;
}

}  // namespace verify_detail

#endif

// Direct (unbuffered) writes to the standard streams and the fatal logger.
#pragma once

#include <string>
#include <string_view>

#include "base/fmt.h"

namespace base {

// Writes all n bytes at p to fd, again after an interrupted or short write.
// Returns 0, or the errno of the write that failed.
int WriteFull(int fd, const void* p, size_t n);

// One write call per message, so messages of two streams interleave as sent.
// Return false when the stream could not take every byte.
bool WriteStdout(std::string_view s);
bool WriteStderr(std::string_view s);
// errno of the first write to standard output that failed, 0 when none.
int StdoutError();
// While set, WriteStdout hands its text to this handler instead: work done
// ahead of its turn keeps what it prints until the turn comes.
extern bool (*StdoutHandler)(std::string_view s);

template <class... T>
void Printf(std::string_view format, const T&... args) { WriteStdout(Sprintf(format, args...)); }
template <class... T>
void Eprintf(std::string_view format, const T&... args) { WriteStderr(Sprintf(format, args...)); }

// The fatal logger: "YYYY/MM/DD HH:MM:SS " in local time, the message, a
// newline when the message lacks one, on standard error; then exit status 1.
// Buffered writers are deliberately not flushed.
[[noreturn]] void Fatal(std::string_view msg);
// Run by the fatal logger after its message, before the process ends: a
// program removes what it has half made. It must not flush buffered writers.
void SetFatalCleanup(void (*fn)());
// While set, Fatal first hands the message to this handler, which may throw
// to take it back: work done ahead of its turn keeps a failure to report
// when the turn comes.
extern void (*FatalHandler)(std::string_view msg);
template <class... T>
[[noreturn]] void Fatalf(std::string_view format, const T&... args) { Fatal(Sprintf(format, args...)); }

// Ends the process with a status, without running static destructors.
[[noreturn]] void Exit(int status);

}  // namespace base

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

template <class... T>
void Printf(std::string_view format, const T&... args) { WriteStdout(Sprintf(format, args...)); }
template <class... T>
void Eprintf(std::string_view format, const T&... args) { WriteStderr(Sprintf(format, args...)); }

// The fatal logger: "YYYY/MM/DD HH:MM:SS " in local time, the message, a
// newline when the message lacks one, on standard error; then exit status 1.
// Buffered writers are deliberately not flushed.
[[noreturn]] void Fatal(std::string_view msg);
template <class... T>
[[noreturn]] void Fatalf(std::string_view format, const T&... args) { Fatal(Sprintf(format, args...)); }

// Ends the process with a status, without running static destructors.
[[noreturn]] void Exit(int status);

}  // namespace base

// Positioned reads of package files, shared by loading and the pc-line table.
#pragma once

#include <cstdint>
#include <string>

namespace loomer {

// "OP FILE: reason" for a failed system call on a file.
std::string fileError(const char* op, const std::string& file, int err);
// Reads exactly n bytes at off; on failure err holds the reason ("unexpected
// EOF" when the file ends first) and dst holds what was read.
bool readAt(int fd, const std::string& file, uint8_t* dst, int64_t n, int64_t off, std::string& err);

}  // namespace loomer

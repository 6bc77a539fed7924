#pragma once

#include <string>

namespace base {

// The environment variable's value when set and not empty, else def.
std::string envOr(const char* key, const std::string& def);
// The value as set (empty when unset).
std::string getenv(const char* key);

}  // namespace base

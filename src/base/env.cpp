/*
 * Wraps std::getenv in strings: envOr falls back to a default when the variable is unset or empty,
 * and getenv returns an empty string when it is unset.
 */
#include "base/env.h"

#include <cstdlib>

namespace base {

std::string envOr(const char* key, const std::string& def) {
  const char* v = std::getenv(key);
  return v && *v ? std::string(v) : def;
}

std::string getenv(const char* key) {
  const char* v = std::getenv(key);
  return v ? std::string(v) : std::string();
}

}  // namespace base

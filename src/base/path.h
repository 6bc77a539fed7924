// Slash-separated path utilities (the host's rules: '/' separates, a leading
// '/' makes a path absolute).
#pragma once

#include <string>
#include <string_view>

namespace base {

// Lexical clean: collapse "//", drop ".", resolve "..", "" becomes ".".
std::string Clean(std::string_view path);
// Join non-empty elements with '/' and clean; all empty gives "".
std::string Join(std::string_view a, std::string_view b);
// Last element after trailing slashes are removed; "" gives ".", "/" gives "/".
std::string Base(std::string_view path);
// All but the last element, cleaned.
std::string Dir(std::string_view path);
bool IsAbs(std::string_view path);
// Host separators to '/' (the host's separator is '/', so unchanged).
std::string ToSlash(std::string_view path);

}  // namespace base

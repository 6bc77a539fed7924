#include "base/fmt.h"
namespace base {
void Vappendf(std::string& out, std::string_view format, ArgList) { out += format; }
std::string Vsprintf(std::string_view format, ArgList args) { std::string s; Vappendf(s, format, args); return s; }
std::string Quote(std::string_view s) { return std::string(s); }
}  // namespace base

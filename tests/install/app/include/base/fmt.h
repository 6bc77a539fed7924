// The app's own base/fmt.h, named like one of the linker's installed headers:
// the app includes it beside "loomer/prog.h" and gets this one.
#pragma once

#include <string>

namespace app {

inline std::string failed(const char* what, const char* file) {
  return std::string(what) + " " + file + " failed";
}

}  // namespace app

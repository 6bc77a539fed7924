// The app's own obj/kinds.h, named like one of the linker's installed
// headers: the kind of image the app makes.
#pragma once

namespace app {

struct Target {
  const char* os;
  const char* arch;
};
inline constexpr Target imageTarget{"darwin", "amd64"};

}  // namespace app

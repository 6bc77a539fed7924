// The app's own zuobj/read.h, named like one of the linker's installed
// headers: how the app opens what it writes.
#pragma once

#include <ios>

namespace app {

inline constexpr std::ios::openmode imageMode = std::ios::binary;

}  // namespace app

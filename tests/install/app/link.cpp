#include "link.h"

#include <fstream>

// The app's own headers, named like some of the linker's (include/).
#include "base/fmt.h"
#include "obj/kinds.h"
#include "zuobj/read.h"

#include "loomer/prog.h"

bool linkImage(const char* obj, const char* image) {
  loomer::init();
  loomer::Prog p;
  p.ZUOS = app::imageTarget.os;
  p.ZUARCH = app::imageTarget.arch;
  std::ofstream out(image, app::imageMode);
  p.link(out, obj);
  out.close();
  if (!out) p.errorf("%s", app::failed("writing", image));
  return p.NumError == 0;
}

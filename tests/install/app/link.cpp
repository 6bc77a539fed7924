#include "link.h"

#include <fstream>

#include "loomer/prog.h"

bool linkImage(const char* obj, const char* image) {
  loomer::init();
  loomer::Prog p;
  p.ZUOS = "darwin";
  p.ZUARCH = "amd64";
  std::ofstream out(image, std::ios::binary);
  p.link(out, obj);
  out.close();
  if (!out) p.errorf("writing %s failed", image);
  return p.NumError == 0;
}

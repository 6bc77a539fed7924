// Register names, the architecture descriptors and start-up registration.
#include "obj/list.h"
#include "obj/ppc64/asm9.h"
#include "obj/ppc64/aout.h"
#include "obj/ppc64/obj9.h"
#include "obj/zu.h"

namespace ppc64 {

// RegG is matched before the numbered ranges, so it prints as g even if its number falls inside
// one of them.
std::string Rconv(int32_t r) {
  if (r == 0) return "NONE";
  if (r == RegG) return "g";
  if (r >= REG_R0 && r <= REG_R31) return "R" + std::to_string(r - REG_R0);
  if (r >= REG_F0 && r <= REG_F31) return "F" + std::to_string(r - REG_F0);
  if (r >= REG_CR0 && r <= REG_CR7) return "CR" + std::to_string(r - REG_CR0);
  if (r == REG_CR) return "CR";
  // Within the 1024 special-register numbers, only XER, LR and CTR have names; any other prints
  // its offset, so REG_SPECIAL + 5 gives SPR(5) unless it is one of those three.
  if (r >= REG_SPECIAL && r < REG_SPECIAL + 1024) {
    switch (r) {
      case REG_XER: return "XER";
      case REG_LR: return "LR";
      case REG_CTR: return "CTR";
    }
    return "SPR(" + std::to_string(r - REG_SPECIAL) + ")";
  }
  if (r >= REG_DCR0 && r < REG_DCR0 + 1024) return "DCR(" + std::to_string(r - REG_DCR0) + ")";
  if (r == REG_FPSCR) return "FPSCR";
  if (r == REG_MSR) return "MSR";
  // A number matching no range prints as Rgok with its distance from REG_R0.
  return "Rgok(" + std::to_string(r - REG_R0) + ")";
}

namespace {

// The two descriptors differ only in name and byte order; init sets the
// byte order.
obj::LinkArch linkArch(const char* name) {
  return {
      .Name = name,
      .Thechar = '9',
      .Preprocess = preprocess,
      .Assemble = span9,
      .Follow = follow,
      .Progedit = progedit,
      .UnaryDst = nullptr,
      .Minlc = 4,
      .Ptrsize = 8,
      .Regsize = 8,
  };
}

}  // namespace

// Both descriptors are built at static initialisation without a byte order; init sets it.
obj::LinkArch Linkppc64 = linkArch("ppc64");
obj::LinkArch Linkppc64le = linkArch("ppc64le");

namespace {

void init1() {
  // Hands Rconv the register numbers from REG_R0 to REG_END, and Anames the opcodes from ABase.
  obj::AddRegSpace(REG_R0, REG_END, Rconv);
  obj::AddOpSpace(ABase, Anames);
}

}  // namespace

void init() {
  // The flag is set only after every step, so later calls return at once.
  static bool done = false;
  if (done) return;
  obj::init();
  Linkppc64.ByteOrder = base::BigEndian;
  Linkppc64le.ByteOrder = base::LittleEndian;
  init1();
  done = true;
}

}  // namespace ppc64

// The grammar's actions and the emitter they call: every instruction
// statement becomes one instruction record of the assembly context (pass 2)
// or just advances the instruction counter (pass 1).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "asm/asm.h"
#include "obj/link.h"
#include "scrivet/y.h"
#include "scrivet/ytab.h"

namespace scrivet {

// The last record emitted: the tail of the run's instruction list.
extern obj::Prog* lastpc;
// The global line of the statement being parsed.
extern int32_t stmtline;
// 0x80 between NOSCHED and SCHED, else 0.
extern int nosched;
// The zero operand; never modified.
extern const obj::Addr nullgen;

// Emits one instruction. An indexed operand's second register (carried in
// Scale) becomes the middle register.
void outcode(int a, const obj::Addr& g1, int reg, const obj::Addr& g2);
// Emits one instruction with a third source operand g2 (kept when not empty).
void outgcode(int a, const obj::Addr& g1, int reg, const obj::Addr& g2, const obj::Addr& g3);

// The driver's hooks: one parse of the whole input, and the end of a pass.
void yyparse();
void cclean();

// The parser's view of the tokenizer.
struct yy final : yyLexer {
  int Lex(yySymType& v) override {
    // Every token's values start empty, whatever the slot held before.
    static_cast<asm_::Yylval&>(v) = asm_::Yylval();
    return asm_::Yylex(v);
  }
  void Error(const std::string& msg) override;
};

// Parses the whole input with the grammar's actions, as yyParse does with
// yyaction, calling the tokenizer and the actions directly.
int yyParse(yy& lex);

// The rules whose value is their first symbol's (or none): they have no
// action to run, and most of the parser's reductions are by them.
#define SCRIVET_PLAIN_RULES(X)                                                                     \
  X(ProgramEmpty) X(ProgramLine) X(LineLabel) X(LineEmpty) X(LineInstr) X(LineError) X(LrOrCtrLr) \
  X(LrOrCtrCtr) X(SprMsr) X(GprNumReg) X(MemSym) X(OptCommaEmpty) X(OptComma) X(PseudoSB)         \
  X(PseudoSP) X(PseudoFP) X(ConConst) X(ExprCon)

inline constexpr auto kPlainRule = [] {
  std::array<bool, yyNprod> t{};
#define SCRIVET_PLAIN(r) t[rule::r] = true;
  SCRIVET_PLAIN_RULES(SCRIVET_PLAIN)
#undef SCRIVET_PLAIN
  return t;
}();

// Runs the action of one grammar rule (a yyAction). The parser calls it for
// every reduction, so the plain rules are passed by where it is called.
void runAction(void* ctx, int rule, yySymType* dol, yySymType& val);
inline void yyaction(void* ctx, int rule, yySymType* dol, yySymType& val) {
  if (!kPlainRule[size_t(rule)]) runAction(ctx, rule, dol, val);
}

}  // namespace scrivet

// The table-driven LALR(1) parser that runs the assembler's grammar (a.y)
// over the token stream of one pass. The tables come from the build
// (scrivet/ytab.h, made by tools/yaccgen); the semantic actions are plugged
// in as one function that runs the action of a rule by its number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "asm/asm.h"
#include "obj/link.h"

namespace scrivet {

// The value record of one grammar symbol: a token's values (the symbol of a
// name token, a keyword's value or an integer constant or result, a
// floating-point constant, a string constant kept by the tokenizer for the
// pass) and an operand. The parser moves records about as bytes, so they
// hold plain values only.
struct yySymType : asm_::Yylval {
  obj::Addr addr;  // operand
};
static_assert(std::is_trivially_copyable_v<yySymType>);

// The token source. Lex fills v for the next token and returns its code:
// 0 or less at the end of input, a character's code, or a named token's
// code. Error receives the parser's syntax error reports.
struct yyLexer {
  virtual ~yyLexer() = default;
  virtual int Lex(yySymType& v) = 0;
  virtual void Error(const std::string& msg) = 0;
};

// Runs the action of rule `rule` (a scrivet::rule::Id). `dol` points at the
// stack record just below the rule's right side, so dol[k] is the record of
// its k-th symbol (k = 1 to the rule's length). `val` is the record that is
// pushed as the rule's value: dol[1] itself (for an empty rule, the record
// above the top), so the value starts as the first symbol's and an action
// reads what it needs of dol[1] before it writes val. `ctx` is passed
// through as given. The records stay put while the action runs.
using yyAction = void (*)(void* ctx, int rule, yySymType* dol, yySymType& val);

class yyParserImpl {
 public:
  yyParserImpl(yyAction act, void* ctx) : act_(act), ctx_(ctx) {}

  // Parses the whole input: 0 when it is accepted (error recovery included),
  // 1 when the parse is abandoned.
  int Parse(yyLexer& lex);
  // The token code held as lookahead, -1 when none (before and after a parse).
  int Lookahead() const { return lookahead_; }

 private:
  yyAction act_;
  void* ctx_;
  int lookahead_ = -1;
};

inline yyParserImpl yyNewParser(yyAction act, void* ctx) { return yyParserImpl(act, ctx); }
int yyParse(yyLexer& lex, yyAction act, void* ctx);

// Reads the next token into lval: its code and its internal number.
std::pair<int, int> yylex1(yyLexer& lex, yySymType& lval);

std::string yyTokname(int c);
std::string yyStatname(int s);
std::string yyErrorMessage(int state, int lookAhead);

}  // namespace scrivet

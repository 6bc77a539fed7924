// The parser runtime over the real grammar tables, fed scripted tokens and
// stub actions that record which rule ran and what lookahead was held.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string_view>

#include "scrivet/y.h"
#include "scrivet/ytab.h"

namespace scrivet {
namespace {

struct Tok {
  int code;
  int64_t lval = 0;
};

// A compact source form: MOVW, NOP and R1..R9 are keywords, other words are
// names, digits are constants, BAD is a code past the last token, any other
// character is itself.
std::vector<Tok> Tokens(std::string_view src) {
  std::vector<Tok> out;
  for (size_t i = 0; i < src.size();) {
    unsigned char c = src[i];
    if (std::isspace(c)) {
      i++;
    } else if (std::isalnum(c)) {
      size_t j = i;
      while (j < src.size() && std::isalnum(static_cast<unsigned char>(src[j]))) j++;
      std::string w(src.substr(i, j - i));
      i = j;
      if (std::isdigit(c)) out.push_back({LCONST, std::stoll(w)});
      else if (w == "MOVW") out.push_back({LMOVW, 1});
      else if (w == "NOP") out.push_back({LNOP, 2});
      else if (w.size() == 2 && w[0] == 'R') out.push_back({LREG, 0x1000 + (w[1] - '0')});
      else if (w == "BAD") out.push_back({57407});
      else out.push_back({LNAME});
    } else {
      out.push_back({c});
      i++;
    }
  }
  return out;
}

struct Script : yyLexer {
  std::vector<Tok> toks;
  size_t pos = 0;
  std::vector<std::string> errors;
  int Lex(yySymType& v) override {
    if (pos == toks.size()) return 0;
    v.lval = toks[pos].lval;
    return toks[pos++].code;
  }
  void Error(const std::string& msg) override { errors.push_back(msg); }
};

struct Parsed {
  yyParserImpl parser{&Record, this};
  std::vector<int> rules;      // in the order they ran
  std::vector<int> lookahead;  // Lookahead() as each ran
  std::vector<int64_t> imms;   // values of $ immediates
  std::vector<std::string> errors;
  int result = -1;

  explicit Parsed(std::string_view src) : Parsed(Tokens(src)) {}
  explicit Parsed(std::vector<Tok> toks) {
    Script lex;
    lex.toks = std::move(toks);
    result = parser.Parse(lex);
    errors = lex.errors;
  }

  // Just enough actions to carry integer values through expressions.
  static void Record(void* ctx, int r, yySymType* dol, yySymType& val) {
    auto* run = static_cast<Parsed*>(ctx);
    run->rules.push_back(r);
    run->lookahead.push_back(run->parser.Lookahead());
    // Only the rule's own records may be read: the stack may end there.
    const int64_t a = r >= rule::ExprAdd ? dol[1].lval : 0, b = r >= rule::ExprAdd ? dol[3].lval : 0;
    switch (r) {
      case rule::ConParen: val.lval = dol[2].lval; break;
      case rule::ConNeg: val.lval = -dol[2].lval; break;
      case rule::ExprAdd: val.lval = a + b; break;
      case rule::ExprSub: val.lval = a - b; break;
      case rule::ExprMul: val.lval = a * b; break;
      case rule::ExprMod: val.lval = a % b; break;
      case rule::ExprShl: val.lval = a << dol[4].lval; break;
      case rule::ExprAnd: val.lval = a & b; break;
      case rule::ExprXor: val.lval = a ^ b; break;
      case rule::ExprOr: val.lval = a | b; break;
      case rule::IntImm: run->imms.push_back(dol[2].lval); break;
    }
  }
};

TEST(ParserTables, Shape) {
  EXPECT_EQ(std::size(yyPact), 462u);
  EXPECT_EQ(std::size(yyR1), 187u);
  EXPECT_EQ(std::size(yyPgo), 32u);
  EXPECT_EQ(std::size(yyAct), 900u);
  EXPECT_EQ(std::vector<int>(std::begin(yyExca), std::end(yyExca)), (std::vector<int>{-1, 1, 1, -1, -2, 2}));
  EXPECT_EQ(yyPact[1], yyFlag);
  EXPECT_EQ(std::size(yyToknames), 82u);
  EXPECT_EQ(std::size(yyTok1), 127u);
  EXPECT_EQ(std::size(yyTok2), 63u);
}

TEST(Parser, TokenTranslation) {
  struct Case {
    int code, token;
    const char* name;
  };
  const Case cases[] = {
      {0, 1, "$end"},          {-3, 1, "$end"},     {'|', 4, "'|'"},     {'%', 13, "'%'"},
      {':', 75, "':'"},        {'~', 82, "'~'"},    {'!', 3, "$unk"},    {127, 3, "$unk"},
      {57344, 2, "error"},     {57345, 3, "$unk"},  {LMOVW, 14, "LMOVW"}, {LVAR, 74, "LVAR"},
      {57407, 3, "$unk"},      {1000, 3, "$unk"},
  };
  for (const Case& c : cases) {
    Script lex;
    lex.toks = {{c.code, 42}};
    yySymType v;
    auto [code, token] = yylex1(lex, v);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(token, c.token) << c.code;
    EXPECT_EQ(yyTokname(token), c.name);
    EXPECT_EQ(v.lval, 42);
  }
  EXPECT_EQ(yyTokname(0), "tok-0");
  EXPECT_EQ(yyTokname(83), "tok-83");
  EXPECT_EQ(yyStatname(7), "state-7");
  EXPECT_EQ(yyErrorMessage(3, 14), "syntax error");
}

TEST(Parser, ErrorRecovery) {
  using namespace rule;
  struct Case {
    const char* src;
    int result;
    size_t reports;
    std::vector<int> rules;
  };
  const Case cases[] = {
      {"", 0, 0, {ProgramEmpty}},
      // The ';' and two tokens are shifted before the second error.
      {"MOVW R1 R2; MOVW R1 R2;", 0, 2,
       {ProgramEmpty, StmtStart, GprNumReg, GprReg, LineError, ProgramLine, StmtStart, GprNumReg, GprReg, LineError,
        ProgramLine}},
      // Only the ';' is shifted before the second error.
      {"MOVW R1 R2; );", 0, 1,
       {ProgramEmpty, StmtStart, GprNumReg, GprReg, LineError, ProgramLine, StmtStart, LineError, ProgramLine}},
      {"MOVW R1 R2 R3,,;", 0, 1, {ProgramEmpty, StmtStart, GprNumReg, GprReg, LineError, ProgramLine}},
      {")));NOP;", 0, 1,
       {ProgramEmpty, StmtStart, LineError, ProgramLine, StmtStart, OptCommaEmpty, Nop, LineInstr, ProgramLine}},
      // The label stays defined and the error line becomes the labelled line.
      {"x: MOVW R1 R2;", 0, 1, {ProgramEmpty, StmtStart, LabelDef, GprNumReg, GprReg, LineError, LineLabel, ProgramLine}},
      {"NOP !;", 0, 1, {ProgramEmpty, StmtStart, OptCommaEmpty, Nop, LineError, ProgramLine}},
      {"BAD;", 0, 1, {ProgramEmpty, StmtStart, LineError, ProgramLine}},
      // Cut off by the end of input: abandoned after one report.
      {"MOVW R1", 1, 1, {ProgramEmpty, StmtStart, GprNumReg, GprReg}},
      {"NOP", 1, 1, {ProgramEmpty, StmtStart, OptCommaEmpty, Nop}},
  };
  for (const Case& c : cases) {
    Parsed r(c.src);
    EXPECT_EQ(r.result, c.result) << c.src;
    EXPECT_EQ(r.errors, std::vector<std::string>(c.reports, "syntax error")) << c.src;
    EXPECT_EQ(r.rules, c.rules) << c.src;
  }
}

// A state whose action does not depend on the next token takes it without
// reading one; every other state reads first.
TEST(Parser, WhenActionsRun) {
  using namespace rule;
  Parsed r("x: NOP;");
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.rules, (std::vector<int>{ProgramEmpty, StmtStart, LabelDef, OptCommaEmpty, Nop, LineInstr, LineLabel,
                                       ProgramLine}));
  EXPECT_EQ(r.lookahead, (std::vector<int>{-1, LNAME, -1, ';', ';', -1, -1, -1}));
  EXPECT_EQ(r.parser.Lookahead(), -1);
}

TEST(Parser, Expressions) {
  struct Case {
    const char* src;
    int64_t value;
  };
  const Case cases[] = {
      {"$(1+2*3)", 7},  {"$(1-2-3)", -4},    {"$(1<<2+3)", 32}, {"$(1|2^3&4)", 3},
      {"$(2*3<<1)", 12}, {"$(-(1+2)*3)", -9}, {"$(7%4*2)", 6},   {"$((((5))))", 5},
  };
  for (const Case& c : cases) {
    Parsed r(std::string("MOVW ") + c.src + ", R1;");
    EXPECT_EQ(r.result, 0) << c.src;
    EXPECT_TRUE(r.errors.empty()) << c.src;
    EXPECT_EQ(r.imms, std::vector<int64_t>{c.value}) << c.src;
  }
}

// The stack starts at 200 records and grows as needed, also when an empty
// rule reads the record above a full stack (every label pushes three).
TEST(Parser, DeepNesting) {
  std::string parens = "MOVW $";
  for (int i = 0; i < 500; i++) parens += "(";
  parens += "9";
  for (int i = 0; i < 500; i++) parens += ")";
  Parsed p(parens + ", R1;");
  EXPECT_EQ(p.result, 0);
  EXPECT_TRUE(p.errors.empty());
  EXPECT_EQ(p.imms, std::vector<int64_t>{9});

  std::string labels;
  for (int i = 0; i < 300; i++) labels += "x: ";
  Parsed l(labels + "NOP;");
  EXPECT_EQ(l.result, 0);
  EXPECT_TRUE(l.errors.empty());
  EXPECT_EQ(std::count(l.rules.begin(), l.rules.end(), int{rule::LabelDef}), 300);
  EXPECT_EQ(std::count(l.rules.begin(), l.rules.end(), int{rule::LineLabel}), 300);
}

TEST(Parser, LookaheadOutsideParse) {
  auto p = yyNewParser(nullptr, nullptr);
  EXPECT_EQ(p.Lookahead(), -1);
  for (const char* src : {"NOP;", "MOVW R1"}) {
    Script lex;
    lex.toks = Tokens(src);
    p.Parse(lex);
    EXPECT_EQ(p.Lookahead(), -1) << src;
  }
  Script lex;
  lex.toks = Tokens("NOP; NOP;");
  EXPECT_EQ(yyParse(lex, nullptr, nullptr), 0);
  EXPECT_EQ(lex.pos, lex.toks.size());
}

}  // namespace
}  // namespace scrivet

// The table generator on small grammars: packed tables that parse with the
// right precedence, and conflicts that fail the run.
#include <gtest/gtest.h>

#include <optional>

#include "yaccgen.h"

namespace yaccgen {
namespace {

// Later %left lines bind tighter, so '*' and '/' outrank '+' and '-', and all four group to the
// left. Each rule line gives its number, a name, the left side and the right side, and the switch
// in Eval relies on these numbers.
const char kExpr[] = R"(# textbook expressions
%left '+' '-'
%left '*' '/'
%token NUM 57346
1 Add   e: e '+' e
2 Sub   e: e '-' e
3 Mul   e: e '*' e
4 Div   e: e '/' e
5 Paren e: '(' e ')'
6 Num   e: NUM
)";

// Walks the packed tables as the parser runtime does and evaluates; none
// on a syntax error.
std::optional<long> Eval(const Tables& t, const std::string& src) {
  const int last = static_cast<int>(t.act.size());
  std::vector<int> states{0};
  std::vector<long> vals{0};
  size_t pos = 0;
  // tok is -1 while no lookahead is held; read fills it once and a shift clears it.
  int tok = -1;
  long tokval = 0;
  auto read = [&] {
    if (tok >= 0) return;
    if (pos == src.size()) {
      tok = t.tok1[0];
    } else if (std::isdigit(static_cast<unsigned char>(src[pos]))) {
      tokval = src[pos++] - '0';
      // Each digit is one NUM token with its value, so "12" is two NUMs in a row and a syntax
      // error.
      tok = t.tok2[57346 - kPrivate];
    } else {
      tok = t.tok1[static_cast<unsigned char>(src[pos++])];
    }
  };
  for (;;) {
    const int s = states.back();
    int n = t.pact[s];
    // Values above kFlag mark states with shift entries: the token is added to the base, and the
    // candidate in act counts only when chk of its target state equals the token.
    if (n > kFlag) {
      read();
      n += tok;
      if (n >= 0 && n < last && t.chk[t.act[n]] == tok) {
        states.push_back(t.act[n]);
        vals.push_back(tokval);
        tok = -1;
        continue;
      }
    }
    int r = t.def[s];
    if (r == -2) {
      read();
      size_t x = 0;
      while (!(t.exca[x] == -1 && t.exca[x + 1] == s)) x += 2;
      for (x += 2; t.exca[x] >= 0 && t.exca[x] != tok; x += 2) {
      }
      r = t.exca[x + 1];
      if (r < 0) return vals.back();
    }
    if (r == 0) return std::nullopt;
    // r2 holds each rule's right-side length; that many states and values are popped, and the
    // values become v for the action.
    const size_t len = t.r2[r];
    std::vector<long> v(vals.end() - len, vals.end());
    states.resize(states.size() - len);
    vals.resize(vals.size() - len);
    long val = 0;
    switch (r) {
      case 1: val = v[0] + v[2]; break;
      case 2: val = v[0] - v[2]; break;
      case 3: val = v[0] * v[2]; break;
      case 4: val = v[0] / v[2]; break;
      case 5: val = v[1]; break;
      case 6: val = v[0]; break;
    }
    // The goto target is act[pgo[lhs] + state + 1] when chk marks it for -lhs, otherwise the
    // default act[pgo[lhs]].
    const int lhs = t.r1[r], g = t.pgo[lhs], j = g + states.back() + 1;
    int to = t.act[g];
    if (j < last && t.chk[t.act[j]] == -lhs) to = t.act[j];
    states.push_back(to);
    vals.push_back(val);
  }
}

TEST(Yaccgen, ExpressionGrammar) {
  Grammar g;
  Tables t;
  std::string err;
  ASSERT_TRUE(ReadGrammar(kExpr, "expr.y", g, err)) << err;
  ASSERT_TRUE(MakeTables(g, t, err)) << err;
  EXPECT_EQ(t.nstates, 14);
  EXPECT_EQ(g.rules.size(), 7u);
  EXPECT_EQ(g.terms.size() - 1, 10u);  // $end error $unk + - * / NUM ( )
  // After a whole expression: accept at the end, else an error.
  EXPECT_EQ(t.exca, (std::vector<int>{-1, 1, 1, -1, -2, 0}));

  struct Case {
    const char* src;
    std::optional<long> value;
  };
  const Case cases[] = {
      {"1+2*3", 7},  {"2*3+4*5", 26}, {"1-2-3", -4},       {"8/2/2", 2}, {"(1+2)*3", 9},
      {"((7))", 7},  {"1+", {}},      {"(1", {}},          {"1)", {}},   {"", {}},
      {"12", {}},    {"+1", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(t, c.src), c.value) << c.src;
}

TEST(Yaccgen, BadGrammars) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"%token NUM 57346\n1 Add e: e '+' e\n2 Num e: NUM\n", "shift/reduce conflict on '+'"},
      {"%token NUM 57346\n1 A s: a\n2 B s: b\n3 An a: NUM\n4 Bn b: NUM\n",
       "reduce/reduce conflict on $end: rule 3 (An) or rule 4 (Bn)"},
      {"%token NUM 57346\n2 Num e: NUM\n", "g.y:2: rule 2 out of order"},
      {"%token NUM 57346\n1 S s: e\n", "nonterminal e has no rules"},
      {"%token NUM 57346\n%token NUM 57347\n", "token NUM declared twice"},
  };
  for (const Case& c : cases) {
    Grammar g;
    Tables t;
    std::string err;
    // Short-circuit: MakeTables runs only when the grammar reads, and either call may set err.
    bool ok = ReadGrammar(c.text, "g.y", g, err) && MakeTables(g, t, err);
    EXPECT_FALSE(ok) << c.text;
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace yaccgen

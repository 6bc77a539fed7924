#include "scrivet/y.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <tuple>
#include <utility>

#include "scrivet/a.h"
#include "scrivet/ytab.h"

namespace scrivet {

static_assert(std::size(yyAct) == yyLast);
static_assert(std::size(yyPact) == yyNstates && std::size(yyChk) == yyNstates && std::size(yyDef) == yyNstates);
static_assert(std::size(yyR1) == yyNprod && std::size(yyR2) == yyNprod);

std::string yyTokname(int c) {
  if (c >= 1 && c - 1 < static_cast<int>(std::size(yyToknames)) && yyToknames[c - 1][0] != 0)
    return yyToknames[c - 1];
  return "tok-" + std::to_string(c);
}

std::string yyStatname(int s) { return "state-" + std::to_string(s); }

std::string yyErrorMessage(int, int) { return "syntax error"; }

namespace {

// The state a reduction goes to, for every state below the rule's right
// side and every left side, unpacked from the tables at compile time: a
// reduction then takes one look-up instead of a chain of four.
constexpr auto yyGoto = [] {
  std::array<std::array<int16_t, yyNnonterms>, yyNstates> t{};
  for (int s = 0; s < yyNstates; s++)
    for (int lhs = 0; lhs < yyNnonterms; lhs++) {
      const int g = yyPgo[lhs];
      const int j = g + s + 1;
      int to = yyAct[g];
      if (j < yyLast && yyChk[yyAct[j]] == -lhs) to = yyAct[j];
      t[size_t(s)][size_t(lhs)] = int16_t(to);
    }
  return t;
}();
static_assert(yyNstates <= INT16_MAX);

// Internal token numbers are below yyNtok.
constexpr int yyNtok = [] {
  int n = std::max({yyEofCode, yyErrCode, yyUnkCode});
  for (int t : yyTok1) n = std::max(n, t);
  for (int t : yyTok2) n = std::max(n, t);
  for (size_t i = 1; i < std::size(yyTok3); i += 2) n = std::max(n, yyTok3[i]);
  return n + 1;
}();

// Whether a state decides by the lookahead: one that shifts something, or
// whose default action depends on the token. Any other takes its default
// action without reading a token.
constexpr bool reads(int s) { return yyPact[s] > yyFlag || yyDef[s] == -2; }

// What a state does without reading: reduce by rule r as r, or 0 for a
// syntax error; -1 for a state that reads.
constexpr auto yyDefault = [] {
  std::array<int16_t, yyNstates> t{};
  for (int s = 0; s < yyNstates; s++) t[size_t(s)] = int16_t(reads(s) ? -1 : yyDef[s]);
  return t;
}();
static_assert([] {
  for (int s = 0; s < yyNstates; s++)
    if (!reads(s) && yyDef[s] < 0) return false;
  return true;
}());

// What such a state does on each token, unpacked from the tables at compile
// time so that a step takes one look-up instead of a chain of them: shift
// to state s as -(s + 1), accept as yyAccept, reduce by rule r as r, and 0
// for a syntax error.
constexpr int yyAccept = INT16_MIN;
constexpr auto yyStep = [] {
  std::array<std::array<int16_t, yyNtok>, yyNstates> t{};
  for (int s = 0; s < yyNstates; s++)
    for (int tok = 0; tok < yyNtok; tok++) {
      int a = yyPact[s] + tok;
      if (yyPact[s] > yyFlag && a >= 0 && a < yyLast && yyChk[yyAct[a]] == tok) {
        a = -(yyAct[a] + 1);
      } else if ((a = yyDef[s]) == -2) {
        size_t xi = 0;
        while (!(yyExca[xi] == -1 && yyExca[xi + 1] == s)) xi += 2;
        for (xi += 2; yyExca[xi] >= 0 && yyExca[xi] != tok; xi += 2) {
        }
        a = yyExca[xi + 1] < 0 ? yyAccept : yyExca[xi + 1];
      }
      t[size_t(s)][size_t(tok)] = int16_t(a);
    }
  return t;
}();
static_assert(yyNprod <= INT16_MAX);

// The parser's internal number of token code c.
inline int tokenOf(int c) {
  int token = 0;
  if (c <= 0) {
    token = yyTok1[0];
  } else if (c < static_cast<int>(std::size(yyTok1))) {
    token = yyTok1[c];
  } else if (c >= yyPrivate && c - yyPrivate < static_cast<int>(std::size(yyTok2))) {
    token = yyTok2[c - yyPrivate];
  } else {
    for (size_t i = 0; i + 1 < std::size(yyTok3); i += 2)
      if (yyTok3[i] == c) {
        token = yyTok3[i + 1];
        break;
      }
  }
  return token == 0 ? yyUnkCode : token;
}

}  // namespace

std::pair<int, int> yylex1(yyLexer& lex, yySymType& lval) {
  const int c = lex.Lex(lval);
  return {c, tokenOf(c)};
}

namespace {

// Makes room in both stacks (the value records, and the states apart from
// them, so that a step reads states from a small dense array) for slot:
// their new storage and capacity.
std::tuple<yySymType*, int*, int> growStacks(std::vector<yySymType>& values, std::vector<int>& states, int slot) {
  const size_t n = std::max(values.size() * 2, size_t(slot) + 1);
  values.resize(n);
  states.resize(n);
  return {values.data(), states.data(), static_cast<int>(n)};
}

// The parse loop, for a lexer known by its type (so that its Lex is called
// directly) and an action callable as act(rule, dol, val). With kPublish,
// lookahead follows the token code held, -1 when none, as actions run.
template <bool kPublish, class Lexer, class Act>
int parse(Lexer& lex, Act act, int& lookahead) {
  // The stacks' storage and capacity are plain locals that growStacks
  // replaces, never captured by a closure, so that they stay in registers
  // across the calls out of the loop. Two slots above the top are always
  // there: the lookahead's, and the one it moves up to.
  std::vector<yySymType> values(200);
  std::vector<int> states(200);
  yySymType* yyS = values.data();
  int* yyT = states.data();
  int yyCap = static_cast<int>(values.size());
  int yyp = 0;  // the top: state 0 with an empty value
  int yystate = 0;
  int yychar = -1;
  int yytoken = -1;  // its internal number; -1 exactly when none is held
  int Errflag = 0;   // 3 after an error, lowered by each shift
  auto setChar = [&lookahead](int& to, int c) {
    to = c;
    if constexpr (kPublish)
      lookahead = c;
    else
      (void)lookahead;  // captured for the publishing instantiation only
  };
  setChar(yychar, -1);

  // The lookahead's record is read straight into the value stack, above
  // the top, so that shifting it usually copies nothing. While one is held,
  // yyla is its slot, and it is moved up before anything is written there.
  int yyla = 0;

  for (;;) {
    int yyn = yyDefault[size_t(yystate)];
    if (yyn < 0) {
      if (yytoken < 0) {
        yyla = yyp + 1;
        setChar(yychar, lex.Lex(yyS[yyla]));
        yytoken = tokenOf(yychar);
      }
      yyn = yyStep[size_t(yystate)][size_t(yytoken)];
      if (yyn < 0) {
        if (yyn == yyAccept) break;
        // Shift.
        yystate = -yyn - 1;
        setChar(yychar, -1);
        yytoken = -1;
        if (++yyp != yyla) yyS[yyp] = yyS[yyla];
        yyT[yyp] = yystate;
        if (Errflag > 0) Errflag--;
        if (yyp + 2 >= yyCap) std::tie(yyS, yyT, yyCap) = growStacks(values, states, yyp + 2);
        continue;
      }
    }

    if (yyn == 0) [[unlikely]] {
      if (Errflag == 3) {
        // No token shifted since the last error: drop the lookahead.
        if (yytoken == yyEofCode) {
          setChar(yychar, -1);
          return 1;
        }
        setChar(yychar, -1);
        yytoken = -1;
        continue;
      }
      if (Errflag == 0) lex.Error(yyErrorMessage(yystate, yytoken));
      // Unwind to a state that shifts the error token and shift it; its
      // value is that of the last record pushed.
      Errflag = 3;
      const yySymType v = yyS[yyp];
      for (;; yyp--) {
        if (yyp < 0) {
          setChar(yychar, -1);
          return 1;
        }
        const int e = yyPact[yyT[yyp]] + yyErrCode;
        if (e >= 0 && e < yyLast && yyChk[yyAct[e]] == yyErrCode) {
          yystate = yyAct[e];
          break;
        }
      }
      if (yytoken >= 0 && yyla == yyp + 1) {
        yyS[yyla + 1] = yyS[yyla];
        yyla++;
      }
      yyS[++yyp] = v;
      yyT[yyp] = yystate;
      if (yyp + 2 >= yyCap) std::tie(yyS, yyT, yyCap) = growStacks(values, states, yyp + 2);
      continue;
    }

    // Reduce by rule yyn. Its value is made in place, in the slot of its
    // first symbol (for an empty rule, the slot above the top), where it is
    // pushed.
    yyp -= yyR2[yyn];
    if (yytoken >= 0 && yyla == yyp + 1) {
      yyS[yyla + 1] = yyS[yyla];
      yyla++;
    }
    yystate = yyGoto[size_t(yyT[yyp])][size_t(yyR1[yyn])];
    act(yyn, &yyS[yyp], yyS[yyp + 1]);
    yyT[++yyp] = yystate;
    if (yyp + 2 >= yyCap) std::tie(yyS, yyT, yyCap) = growStacks(values, states, yyp + 2);
  }
  setChar(yychar, -1);
  return 0;
}

}  // namespace

int yyParse(yyLexer& lex, yyAction act, void* ctx) { return yyNewParser(act, ctx).Parse(lex); }

int yyParserImpl::Parse(yyLexer& lex) {
  return parse<true>(
      lex,
      [this](int rule, yySymType* dol, yySymType& val) {
        if (act_) act_(ctx_, rule, dol, val);
      },
      lookahead_);
}

int yyParse(yy& lex) {
  int unused;
  return parse<false>(
      lex, [](int rule, yySymType* dol, yySymType& val) { yyaction(nullptr, rule, dol, val); }, unused);
}

}  // namespace scrivet

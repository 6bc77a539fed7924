// A small LALR(1) table generator. It reads a grammar file and produces the
// packed tables that the table-driven parser runtime walks, plus a rule enum
// so that the semantic actions switch on rule names.
//
// Grammar file, one item per line, '#' starts a comment:
//   %left 'c' ...        a precedence level, lowest first, left-associative
//   %token NAME CODE     a named token with its token code
//   N Name lhs: sym ...  rule N (numbered from 1, in order), its enum name,
//                        left side and right side; an empty right side is an
//                        empty rule. Characters are written 'c'; `error` is
//                        the error token; every other name that is not a
//                        token is a nonterminal. The start symbol is the left
//                        side of rule 1.
// Terminals are numbered as they are declared ("$end" 1, "error" 2, "$unk" 3,
// then %left and %token names in file order, then characters as they first
// appear in the rules); nonterminals as they first appear in the rules, with
// the start rule's left side "$accept" as 0.
#pragma once

#include <string>
#include <vector>

namespace yaccgen {

inline constexpr int kFlag = -1000;   // yyPact of a state that shifts nothing
inline constexpr int kPrivate = 57344;  // code of "error"; "$unk" is the next
inline constexpr int kEnd = 1, kErrTok = 2, kUnk = 3;  // internal numbers

struct Terminal {
  std::string name;  // as written: NAME or 'c'
  int code = 0;      // the lexer's token code
  int prec = 0;      // precedence level, 0 for none
};

struct Rule {
  int lhs = 0;           // nonterminal number
  std::vector<int> rhs;  // terminal t as t, nonterminal n as kNt + n
  std::string name;      // enum name ("" for rule 0)
  int prec = 0;          // that of the last terminal on the right side
  int line = 0;
};

inline constexpr int kNt = 1 << 16;

struct Grammar {
  std::vector<Terminal> terms;     // index is the internal number; [0] unused
  std::vector<std::string> nonterms;  // [0] is "$accept"
  std::vector<Rule> rules;         // [0] is $accept: start $end
};

// Reads grammar text; on failure returns false with "file:line: message".
bool ReadGrammar(const std::string& text, const std::string& file, Grammar& g, std::string& err);

struct Tables {
  int nstates = 0;
  std::vector<int> pact, act, chk, def, exca, pgo, r1, r2;
  std::vector<int> tok1, tok2, tok3;
  int nexca = 0;  // states with an entry in exca
};

// Builds the LR(0) automaton, its LALR(1) lookaheads and the packed tables.
// Shift/reduce conflicts are resolved by precedence; any other conflict, or
// a packed table that disagrees with the unpacked actions, fails with a
// report in err.
bool MakeTables(const Grammar& g, Tables& t, std::string& err);

// The C++ header holding the tables in namespace ns.
std::string WriteHeader(const Grammar& g, const Tables& t, const std::string& ns, const std::string& src);

}  // namespace yaccgen

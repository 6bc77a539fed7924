// Reading the grammar file.
#include <cctype>
#include <map>
#include <sstream>

#include "yaccgen.h"

namespace yaccgen {
namespace {

// Reads the grammar one line at a time, keeping maps from token names, nonterminal names, rule
// names and token codes to their numbers. These maps catch duplicates and resolve each right-side
// symbol as it is read.
struct Reader {
  const std::string& file;
  Grammar& g;
  std::string& err;
  int line = 0;
  std::map<std::string, int> term;     // name -> internal number
  std::map<std::string, int> nonterm;  // name -> number
  std::map<std::string, int> ruleName;
  std::map<int, int> codes;            // token code -> internal number

  // Writes err in the form file:line: message and returns false, so callers can write return
  // fail(...).
  bool fail(const std::string& msg) {
    err = file + ":" + std::to_string(line) + ": " + msg;
    return false;
  }

  // Accepts exactly three characters, a quote, any character, then a quote, for example '+'.
  static bool isChar(const std::string& w) { return w.size() == 3 && w[0] == '\'' && w[2] == '\''; }
  // Dashes are allowed only where dash is true, which readRule uses for nonterminal names. Token
  // and rule names must not contain them.
  static bool isIdent(const std::string& w, bool dash) {
    if (w.empty() || !(std::isalpha(static_cast<unsigned char>(w[0])) || w[0] == '_')) return false;
    for (char c : w)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || (dash && c == '-'))) return false;
    return true;
  }

  // Records the term with precedence 0 and does not check for duplicates; declare does that
  // checking.
  int addTerm(const std::string& name, int code) {
    g.terms.push_back({name, code, 0});
    int n = static_cast<int>(g.terms.size()) - 1;
    term[name] = n;
    codes[code] = n;
    return n;
  }

  bool declare(const std::string& name, int code, int& n) {
    if (term.count(name)) return fail("token " + name + " declared twice");
    if (codes.count(code)) return fail("token code " + std::to_string(code) + " of " + name + " is already used");
    n = addTerm(name, code);
    return true;
  }

  // Creates the nonterminal the first time it is named, even on a right side. Ones that never get
  // a rule are rejected at the end of run.
  int ntOf(const std::string& name) {
    auto it = nonterm.find(name);
    if (it != nonterm.end()) return it->second;
    g.nonterms.push_back(name);
    int n = static_cast<int>(g.nonterms.size()) - 1;
    nonterm[name] = n;
    return n;
  }

  // Splits a line into words; ':' outside a character literal is a word of
  // its own.
  bool words(const std::string& s, std::vector<std::string>& out) {
    // For example, "expr: expr '+' term # sum" gives the words expr, ":", expr, '+' and term, and
    // everything from # on is dropped.
    size_t i = 0;
    while (i < s.size()) {
      char c = s[i];
      if (c == '#') break;
      if (std::isspace(static_cast<unsigned char>(c))) { i++; continue; }
      if (c == '\'') {
        // A literal needs exactly one character between its quotes, and that character may be
        // neither a quote nor a backslash.
        if (i + 2 >= s.size() || s[i + 2] != '\'' || s[i + 1] == '\'' || s[i + 1] == '\\')
          return fail("bad character literal");
        out.push_back(s.substr(i, 3));
        i += 3;
        continue;
      }
      if (c == ':') { out.push_back(":"); i++; continue; }
      size_t j = i;
      while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j])) && s[j] != ':' && s[j] != '\'' &&
             s[j] != '#')
        j++;
      out.push_back(s.substr(i, j - i));
      i = j;
    }
    return true;
  }

  bool run(const std::string& text) {
    // Fixed prefix: an unnamed slot 0, then $end with code 0, error, and $unk with the two private
    // codes. Nonterminal 0 is $accept, and rule 0 is a placeholder.
    g = Grammar{};
    g.terms.push_back({"", 0, 0});
    addTerm("$end", 0);
    addTerm("error", kPrivate);
    addTerm("$unk", kPrivate + 1);
    g.nonterms.push_back("$accept");
    g.rules.push_back({});  // rule 0, completed below
    int level = 0;
    std::istringstream in(text);
    std::string s;
    while (std::getline(in, s)) {
      line++;
      std::vector<std::string> w;
      if (!words(s, w)) return false;
      if (w.empty()) continue;
      if (w[0] == "%left") {
        // More than one rule, that is any rule beyond the placeholder, means rules have begun.
        if (g.rules.size() > 1) return fail("declarations must come before the rules");
        if (w.size() < 2) return fail("%left without tokens");
        // Each %left line gets the next precedence level, so tokens on later lines bind tighter.
        // Within one line all tokens share a level.
        level++;
        for (size_t i = 1; i < w.size(); i++) {
          if (!isChar(w[i])) return fail("%left takes characters, not " + w[i]);
          int n;
          // A character token's code is its byte value.
          if (!declare(w[i], static_cast<unsigned char>(w[i][1]), n)) return false;
          g.terms[n].prec = level;
        }
      } else if (w[0] == "%token") {
        if (g.rules.size() > 1) return fail("declarations must come before the rules");
        if (w.size() != 3 || !isIdent(w[1], false)) return fail("expected %token NAME CODE");
        char* end = nullptr;
        long code = std::strtol(w[2].c_str(), &end, 10);
        // The end check rejects trailing text such as "300x". Codes below 127 are left to
        // character tokens.
        if (*end != 0 || code < 127 || code > 0x10ffff) return fail("bad token code " + w[2]);
        int n;
        if (!declare(w[1], static_cast<int>(code), n)) return false;
      } else if (w[0][0] == '%') {
        return fail("unknown directive " + w[0]);
      } else if (!readRule(w)) {
        return false;
      }
    }
    // Rule 0 alone means the file has no rules.
    if (g.rules.size() < 2) return fail("no rules");
    g.rules[0].lhs = 0;
    // Rule 0 is $accept: S $end, where S is nonterminal 1, the left side of rule 1, because that
    // side is the first name ntOf ever numbers.
    g.rules[0].rhs = {kNt + 1, kEnd};
    // Every nonterminal needs a rule.
    std::vector<bool> has(g.nonterms.size());
    // Rule 0 marks $accept, so the check starts from nonterminal 1.
    for (const Rule& r : g.rules) has[r.lhs] = true;
    for (size_t n = 1; n < has.size(); n++)
      if (!has[n]) {
        err = file + ": nonterminal " + g.nonterms[n] + " has no rules";
        return false;
      }
    return true;
  }

  bool readRule(const std::vector<std::string>& w) {
    // Rules are written as number, name, left side, colon, symbols, for example "1 top prog: prog
    // stmt", and they must be numbered 1, 2, 3 in order.
    int want = static_cast<int>(g.rules.size());
    if (w.size() < 4 || w[3] != ":") return fail("expected: number name lhs: symbols...");
    if (w[0] != std::to_string(want)) return fail("rule " + w[0] + " out of order, expected " + std::to_string(want));
    if (!isIdent(w[1], false)) return fail("bad rule name " + w[1]);
    if (!ruleName.emplace(w[1], want).second) return fail("rule name " + w[1] + " used twice");
    // A token name cannot be a left side.
    if (!isIdent(w[2], true) || term.count(w[2])) return fail("bad left side " + w[2]);
    Rule r;
    r.name = w[1];
    r.line = line;
    r.lhs = ntOf(w[2]);
    for (size_t i = 4; i < w.size(); i++) {
      const std::string& s = w[i];
      auto it = term.find(s);
      // $end and $unk may not appear on a right side, but error may. A rule's precedence becomes
      // that of its last terminal.
      if (it != term.end() && s != "$end" && s != "$unk") {
        r.rhs.push_back(it->second);
        r.prec = g.terms[it->second].prec;
      } else if (isChar(s)) {
        int n;
        if (!declare(s, static_cast<unsigned char>(s[1]), n)) return false;
        r.rhs.push_back(n);
        r.prec = 0;
      } else if (isIdent(s, true)) {
        // Any other identifier is a nonterminal, whether it is defined yet or not.
        r.rhs.push_back(kNt + ntOf(s));
      } else {
        return fail("bad symbol " + s);
      }
    }
    g.rules.push_back(std::move(r));
    return true;
  }
};

}  // namespace

bool ReadGrammar(const std::string& text, const std::string& file, Grammar& g, std::string& err) {
  Reader r{file, g, err, 0, {}, {}, {}, {}};
  return r.run(text);
}

}  // namespace yaccgen

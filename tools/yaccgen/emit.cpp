// Writing the tables as a C++ header.
#include "yaccgen.h"

namespace yaccgen {
namespace {

void array(std::string& out, const char* name, const std::vector<int>& v) {
  out += "inline constexpr int ";
  out += name;
  out += "[] = {";
  for (size_t i = 0; i < v.size(); i++) {
    out += i % 10 == 0 ? "\n    " : " ";
    out += std::to_string(v[i]);
    out += ",";
  }
  out += "\n};\n\n";
}

std::string quoted(const std::string& s) {
  std::string q = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  return q + "\"";
}

}  // namespace

std::string WriteHeader(const Grammar& g, const Tables& t, const std::string& ns, const std::string& src) {
  std::string out = "// Parser tables made from " + src + " by yaccgen. Do not edit.\n#pragma once\n\nnamespace " + ns +
                    " {\n\n";
  auto constant = [&](const char* name, long v) {
    out += "inline constexpr int " + std::string(name) + " = " + std::to_string(v) + ";\n";
  };
  constant("yyFlag", kFlag);
  constant("yyPrivate", kPrivate);
  constant("yyEofCode", kEnd);
  constant("yyErrCode", kErrTok);
  constant("yyUnkCode", kUnk);
  constant("yyLast", static_cast<long>(t.act.size()));
  constant("yyNprod", static_cast<long>(g.rules.size()));
  constant("yyNstates", t.nstates);
  constant("yyNnonterms", static_cast<long>(g.nonterms.size()));
  out += "\n// Token codes of the named tokens.\nenum : int {\n";
  for (size_t k = kUnk + 1; k < g.terms.size(); k++)
    if (g.terms[k].name[0] != '\'') out += "  " + g.terms[k].name + " = " + std::to_string(g.terms[k].code) + ",\n";
  out += "};\n\n";
  array(out, "yyExca", t.exca);
  array(out, "yyAct", t.act);
  array(out, "yyPact", t.pact);
  array(out, "yyPgo", t.pgo);
  array(out, "yyR1", t.r1);
  array(out, "yyR2", t.r2);
  array(out, "yyChk", t.chk);
  array(out, "yyDef", t.def);
  array(out, "yyTok1", t.tok1);
  array(out, "yyTok2", t.tok2);
  out += "// (code, token) pairs, closed by 0.\n";
  array(out, "yyTok3", t.tok3);
  out += "inline constexpr const char* yyToknames[] = {";
  for (size_t k = 1; k < g.terms.size(); k++) out += "\n    " + quoted(g.terms[k].name) + ",";
  out += "\n};\n\n// Rule numbers, for the semantic actions.\nnamespace rule {\nenum Id : int {\n";
  for (size_t r = 1; r < g.rules.size(); r++) {
    const Rule& rl = g.rules[r];
    std::string text = g.nonterms[rl.lhs] + ":";
    for (int s : rl.rhs) text += " " + (s < kNt ? g.terms[s].name : g.nonterms[s - kNt]);
    out += "  " + rl.name + " = " + std::to_string(r) + ",  // " + text + "\n";
  }
  out += "};\n}  // namespace rule\n\n}  // namespace " + ns + "\n";
  return out;
}

}  // namespace yaccgen

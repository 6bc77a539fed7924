// yaccgen GRAMMAR HEADER NAMESPACE: makes the parser tables of GRAMMAR and
// writes them to HEADER. Any conflict that precedence does not settle fails
// the run, so a grammar change cannot silently alter the parse.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "yaccgen.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: yaccgen grammar header namespace\n";
    return 2;
  }
  const std::string src = argv[1], dst = argv[2];
  std::ifstream in(src);
  if (!in) {
    std::cerr << "yaccgen: cannot open " << src << "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  yaccgen::Grammar g;
  yaccgen::Tables t;
  std::string err;
  if (!yaccgen::ReadGrammar(text.str(), src, g, err)) {
    std::cerr << err << "\n";
    return 1;
  }
  if (!yaccgen::MakeTables(g, t, err)) {
    std::cerr << src << ": " << err;
    if (err.back() != '\n') std::cerr << "\n";
    return 1;
  }
  std::string name = src.substr(src.find_last_of('/') + 1);
  std::ofstream out(dst, std::ios::binary | std::ios::trunc);
  out << yaccgen::WriteHeader(g, t, argv[3], name);
  out.close();
  if (!out) {
    std::cerr << "yaccgen: cannot write " << dst << "\n";
    std::remove(dst.c_str());
    return 1;
  }
  std::cout << name << ": " << t.nstates << " states, " << g.rules.size() << " rules, " << g.nonterms.size()
            << " nonterminals, " << g.terms.size() - 1 << " terminals, yyAct " << t.act.size() << ", yyExca "
            << t.nexca << (t.nexca == 1 ? " entry\n" : " entries\n");
  return 0;
}

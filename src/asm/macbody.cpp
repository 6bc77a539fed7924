// The C-like preprocessor: directives, macro definition and expansion.
#include <memory>
#include <string>
#include <vector>

#include "asm/asm.h"
#include "base/io.h"
#include "base/wrap.h"

namespace asm_ {

namespace {

constexpr int MAXMACROARGS = 25;

bool isletter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isdigit(int c) { return c >= '0' && c <= '9'; }
bool isblank(int c) { return c == ' ' || c == '\t' || c == '\r'; }

// Reads a block comment's rest after "/*" up to "*/". False when a newline
// comes first; the newline has then been read.
bool skipcomment() {
  int c = getc();
  for (;;) {
    if (c == '*') {
      c = getc();
      if (c == '/') return true;
      continue;
    }
    if (c == '\n') return false;
    c = getc();
  }
}

// Pushes back the character that spoiled a directive, unless getcom has
// already pushed back the one after its '/': that one may be the line's
// newline, which must stay for macend.
void ungetbad(int c) {
  if (peekc == NOPEEK) unget(c);
}

// A directive operand in double quotes or angle brackets, up to its closing
// delimiter: the delimiter, or 0 on a syntax error with *c the offending
// character.
int getquoted(std::string* s, int* c) {
  int delim;
  *c = getnsc();
  if (*c == '"')
    delim = '"';
  else if (*c == '<')
    delim = '>';
  else
    return 0;
  for (;;) {
    *c = getc();
    if (*c == delim) return delim;
    if (*c == '\n') return 0;
    *s += char(*c);
  }
}

void macif(int f);
void maclin();
void macdef();
void macinc();
void macund();
void macprag();

struct Mactab {
  const char* Macname;
  void (*Macf)();  // none: a conditional, run by macif with the row's index
};

constexpr Mactab mactab[] = {
    {"ifdef", nullptr}, {"ifndef", nullptr}, {"else", nullptr},
    {"line", maclin},   {"define", macdef},  {"include", macinc},
    {"undef", macund},  {"pragma", macprag}, {"endif", macend},
};

void macdef() {
  Sym* s = getsym();
  if (!s) {
    Yyerror("syntax in #define");
    macend();
    return;
  }
  if (s->Macro) Yyerror("macro redefined: %s", s->Name);

  std::vector<std::string> params;
  int n = -1;  // parameters, -1 without a list
  int dots = 0;
  std::string base;
  int c = getc();
  if (c == '(') {
    n++;
    c = getnsc();
    if (c != ')') {
      unget(c);
      for (;;) {
        Sym* a = getsymdots(&dots);
        if (!a) goto bad;
        if (n >= MAXMACROARGS) {
          Yyerror("too many arguments in #define: %s", s->Name);
          goto bad;
        }
        params.push_back(a->Name);
        n++;
        c = getnsc();
        if (c == ')') break;
        if (c != ',' || dots) {
          unget(c);  // the line's newline, maybe: macend still needs it
          goto bad;
        }
      }
    }
    c = getc();
  }
  if (isblank(c)) c = getnsc();

  {
    int quote = 0;
    for (;;) {
      if (isletter(c) || c == '_') {
        // A word; a parameter's name becomes its marker, quoted or not.
        std::string w;
        do {
          w += char(c);
          c = getc();
        } while (isletter(c) || isdigit(c) || c == '_');
        size_t i = 0;
        while (i < params.size() && params[i] != w) i++;
        if (i < params.size()) {
          base += '#';
          base += char('a' + i);
        } else {
          base += w;
        }
        continue;
      }
      if (quote) {
        if (c == '\\') {
          base += '\\';
          c = getc();
        } else if (c == quote) {
          quote = 0;
        }
      } else if (c == '"' || c == '\'') {
        base += char(c);
        quote = c;
        c = getc();
        continue;
      } else if (c == '/') {
        c = getc();
        if (c == '/') {
          do c = getc();
          while (c != '\n');
        } else if (c == '*') {
          if (!skipcomment()) {
            Yyerror("comment and newline in define: %s", s->Name);
            break;
          }
          c = getc();
          continue;
        } else {
          base += '/';
          continue;
        }
      }

      if (c == '\\') {
        c = getc();
        if (c == '\n') {
          c = getc();
          continue;
        }
        if (c == '\r') {
          c = getc();
          if (c == '\n') {
            c = getc();
            continue;
          }
          base += "\\\r";
          continue;
        }
        base += '\\';
        continue;
      }
      if (c == '\n') break;
      if (c == '#' && n >= 0) base += '#';
      base += char(c);
      c = GETC();
      if (c == '\n') Lineno = base::wrap_add(Lineno, 1);
      if (c == EOF) {
        Yyerror("eof in a macro: %s", s->Name);
        break;
      }
    }
  }

  s->Macro = std::make_unique<Macro>(Macro{base, n + 1, dots != 0});
  if (debug[uint8_t('m')]) base::Printf("#define %s %s\n", s->Name, base);
  return;

bad:
  Yyerror("syntax in #define: %s", s->Name);
  macend();
}

void macund() {
  Sym* s = getsym();
  macend();
  if (!s) {
    Yyerror("syntax in #undef");
    return;
  }
  s->Macro.reset();
}

void macinc() {
  std::string name;
  int c;
  int delim = getquoted(&name, &c);
  if (!delim) goto bad;
  c = getcom();
  if (c != '\n') goto bad;
  {
    // "..." is looked for from "." on, <...> in the -I directories only;
    // last comes the bare name.
    int fd = -1, err = 0;
    std::string path;
    for (size_t i = delim == '>' ? 1 : 0; i < include.size() && fd < 0; i++) {
      path = include[i] + "/";
      path = path == "./" ? name : path + name;
      fd = openSource(path, &err);
    }
    if (fd < 0) {
      path = name;
      fd = openSource(path, &err);
    }
    if (fd < 0) {
      // Report at the directive's own line, whose newline has been read.
      Lineno = base::wrap_sub(Lineno, 1);
      Yyerror("scrivet: %s", openError(path, err));
      errorexit();
    }
    newio();
    pushio();
    newfile(path, fd);
  }
  return;

bad:
  ungetbad(c);
  Yyerror("syntax in #include");
  macend();
}

void maclin() {
  std::string file;
  int32_t n = getnsn();
  int c = getc();
  if (n < 0) goto bad;
  while (c == ' ' || c == '\t') c = getc();
  if (c == '"') {
    for (;;) {
      c = getc();
      if (c == '"') break;
      file += char(c);
    }
    c = getcom();
    if (c != '\n') goto bad;
  } else if (c == '\n') {
    file = "<noname>";
  } else {
    goto bad;
  }
  Ctxt->LineHist.Update(Lineno, file, n);
  return;

bad:
  ungetbad(c);
  Yyerror("syntax in #line");
  macend();
}

// f: 0 #ifdef, 1 #ifndef, 2 an #else met while reading the taken branch.
void macif(int f) {
  if (f != 2) {
    Sym* s = getsym();
    if (!s || getcom() != '\n') {
      Yyerror("syntax in #if(n)def");
      macend();
      return;
    }
    if ((s->Macro != nullptr) != (f == 1)) return;
  }

  // Skip to the matching #else or #endif, counting nested conditionals.
  int level = 0;
  bool bol = true;
  for (;;) {
    int c = getc();
    if (c != '#') {
      if (c == '\n')
        bol = true;
      else if (!isblank(c))
        bol = false;
      continue;
    }
    if (!bol) continue;
    bol = false;
    Sym* s = getsym();
    if (!s) continue;
    if (s->Name == "endif") {
      if (level == 0) {
        macend();
        return;
      }
      level--;
    } else if (s->Name == "ifdef" || s->Name == "ifndef") {
      level++;
    } else if (s->Name == "else" && level == 0 && f != 2) {
      macend();
      return;
    }
  }
}

void macprag() {
  Sym* s = getsym();
  if (s && s->Name == "lib") {
    std::string path;
    int c;
    // An empty name would end the object's import list early.
    if (!getquoted(&path, &c) || path.empty()) goto bad;
    c = getcom();
    if (c != '\n') goto bad;
    Ctxt->AddImport(path);
    return;
  bad:
    ungetbad(c);
    Yyerror("syntax in #pragma lib");
    macend();
    return;
  }
  // Every other pragma (pack, fpround, textflag, dataflag, varargck,
  // incomplete, czu_..., dyn...) is accepted and ignored.
  while (getnsc() != '\n') {
  }
}

}  // namespace

Sym* getsym() {
  int c = getnsc();
  if (!isletter(c) && c != '_' && c < 0x80) {
    unget(c);
    return nullptr;
  }
  std::string name;
  for (;;) {
    name += char(c);
    c = getc();
    if (!isletter(c) && !isdigit(c) && c != '_' && c < 0x80) break;
  }
  unget(c);
  setLast(name);
  return Lookup(name);
}

Sym* getsymdots(int* dots) {
  if (Sym* s = getsym()) return s;
  int c = getnsc();
  if (c != '.') {
    unget(c);
    return nullptr;
  }
  if (getc() != '.' || getc() != '.') Yyerror("bad dots in macro");
  *dots = 1;
  return Lookup("__VA_ARGS__");
}

int32_t getnsn() {
  int c = getnsc();
  if (!isdigit(c)) {
    unget(c);
    return -1;
  }
  int32_t n = 0;
  while (isdigit(c)) {
    n = base::wrap_add(base::wrap_mul(n, int32_t(10)), int32_t(c - '0'));
    c = getc();
  }
  unget(c);
  return n;
}

int getcom() {
  for (;;) {
    int c = getnsc();
    if (c != '/') return c;
    c = getc();
    if (c == '/') {
      while (c != '\n') c = getc();
      return '\n';
    }
    if (c != '*') {
      unget(c);
      return '/';
    }
    if (!skipcomment()) {
      Yyerror("comment across newline");
      return '\n';
    }
  }
}

void macend() {
  while (getnsc() != '\n') {
  }
}

void domacro() {
  Sym* s = getsym();
  std::string_view name = s ? std::string_view(s->Name) : "endif";
  for (size_t i = 0; i < std::size(mactab); i++) {
    if (name != mactab[i].Macname) continue;
    if (mactab[i].Macf)
      mactab[i].Macf();
    else
      macif(int(i));
    return;
  }
  Yyerror("unknown #: %s", name);
  macend();
}

void dodefine(const std::string& cp) {
  std::string name = cp, body = "1";
  size_t eq = cp.find('=');
  if (eq != std::string::npos) {
    name = cp.substr(0, eq);
    body = cp.substr(eq + 1);
  }
  Sym* s = Lookup(name);
  s->Macro = std::make_unique<Macro>(Macro{body, 0, false});
  if (debug[uint8_t('m')]) base::Printf("#define (-D) %s %s\n", name, body);
}

std::string macexpand(Sym* s) {
  const Macro& m = *s->Macro;
  if (m.Narg == 0) {
    if (debug[uint8_t('m')]) base::Printf("#expand %s %s\n", s->Name, m.Text);
    return m.Text;
  }
  const size_t nargs = size_t(m.Narg - 1);
  std::vector<std::string> arg;
  std::string out;
  // The arguments and the result count toward the text expansions hold; the
  // input stack's part cannot grow while they are made.
  const size_t room = expansionRoom();
  size_t args = 0;  // bytes of the arguments finished
  int c = getnsc();
  if (c != '(') goto bad;
  c = getc();
  if (c != ')') {
    unget(c);
    int level = 0;
    std::string cur;
    for (;;) {
      if (args + cur.size() > room) expansionTooDeep();
      c = getc();
      if (c == '"' || c == '\'') {
        const int quote = c;
        cur += char(c);
        for (;;) {
          if (args + cur.size() > room) expansionTooDeep();
          c = getc();
          if (c == '\\') {
            cur += char(c);
            cur += char(getc());
            continue;
          }
          if (c == '\n') goto bad;
          if (c == quote) break;
          cur += char(c);
        }
      } else if (c == '/') {
        c = getc();
        if (c == '*') {
          while (!skipcomment()) {
          }
          cur += ' ';
          continue;
        }
        if (c == '/') {
          while (c != '\n') c = getc();
        } else {
          unget(c);
          c = '/';
        }
      }
      if (level == 0) {
        if (c == ',') {
          // Commas of the variadic last argument belong to it.
          if (m.Dots && arg.size() + 1 == nargs) {
            cur += ',';
            continue;
          }
          args += cur.size();
          arg.push_back(std::move(cur));
          cur.clear();
          continue;
        }
        if (c == ')') {
          args += cur.size();
          arg.push_back(std::move(cur));
          break;
        }
      }
      if (c == '\n') c = ' ';
      cur += char(c);
      if (c == '(') level++;
      if (c == ')') level--;
    }
  }
  if (arg.size() != nargs) {
    Yyerror("argument mismatch expanding: %s", s->Name);
    return std::string();
  }

  for (size_t i = 0; i < m.Text.size(); i++) {
    char t = m.Text[i];
    if (t == '\n') {
      out += ' ';
      continue;
    }
    if (t != '#') {
      out += t;
      continue;
    }
    if (++i == m.Text.size()) goto bad;
    t = m.Text[i];
    if (t == '#') {
      out += '#';
      continue;
    }
    if (t >= 'a' && size_t(t - 'a') < arg.size()) {
      const std::string& a = arg[size_t(t - 'a')];
      if (args + out.size() + a.size() > room) expansionTooDeep();
      out += a;
    }
  }
  if (debug[uint8_t('m')]) base::Printf("#expand %s %s\n", s->Name, out);
  return out;

bad:
  Yyerror("syntax in macro expansion: %s", s->Name);
  return std::string();
}

}  // namespace asm_

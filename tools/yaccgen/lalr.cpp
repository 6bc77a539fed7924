// The LR(0) automaton, LALR(1) lookaheads (relations "reads", "includes" and
// "lookback" solved with the digraph algorithm), the action table with
// conflicts resolved by precedence, and the packing of shifts and gotos
// into one array.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <map>

#include "yaccgen.h"

namespace yaccgen {
namespace {

// An LR(0) item, a rule with a dot position. Its ordering lets sorted kernels serve as map keys.
struct Item {
  int rule, dot;
  bool operator<(const Item& o) const { return rule != o.rule ? rule < o.rule : dot < o.dot; }
  bool operator==(const Item& o) const { return rule == o.rule && dot == o.dot; }
};

struct State {
  std::vector<Item> kernel;               // sorted by rule, then dot
  std::vector<Item> items;                // the closure, kernel first
  std::vector<std::pair<int, int>> trans;  // (symbol, target) as generated
  // State 0 keeps 0. Every other state records the symbol its kernel items were advanced over,
  // which misc turns into the chk table.
  int access = 0;                         // symbol the state is entered by
};

// A set of terminals.
struct Bits {
  // One bit per terminal, rounded up to whole 64-bit words. merge assumes both sets were built for
  // the same count.
  std::vector<uint64_t> w;
  explicit Bits(int n = 0) : w((n + 63) / 64) {}
  void set(int i) { w[i / 64] |= uint64_t{1} << (i % 64); }
  bool has(int i) const { return (w[i / 64] >> (i % 64)) & 1; }
  void merge(const Bits& o) {
    for (size_t i = 0; i < w.size(); i++) w[i] |= o.w[i];
  }
};

// Apart from shifts, which are positive state numbers, reductions, which are negative rule
// numbers, and error, which is 0.
constexpr int kAccept = INT_MAX;  // action: accept

// run fixes the order of the steps. automaton fills states and go, actions fills action, defaults
// picks the reductions, misc builds chk, pack lays out act, and check verifies the result.
struct Builder {
  const Grammar& g;
  Tables& t;
  std::string& err;
  int nterm = 0, nnt = 0, nsym = 0;
  std::vector<std::vector<int>> rulesOf;  // nonterminal -> its rules
  std::vector<bool> nullable;
  std::vector<State> states;
  // A flat table: state i on dense symbol index x lives at index i * nsym + x.
  std::vector<int> go;  // state * nsym + symbol index -> target or -1
  std::vector<std::vector<int>> action;  // state -> terminal -> action
  std::vector<int> defRule;              // state -> default reduction or 0

  Builder(const Grammar& g, Tables& t, std::string& err) : g(g), t(t), err(err) {}

  // Converts grammar symbols to a dense index, with terminals first and nonterminals after them.
  // With 10 terminals, kNt + 2 becomes 12.
  int sym(int s) const { return s < kNt ? s : nterm + (s - kNt); }
  // Returns 0, the unused terminal slot, when the dot is at the end, so 0 means the item is
  // complete.
  int next(const Item& it) const {
    const Rule& r = g.rules[it.rule];
    return it.dot < static_cast<int>(r.rhs.size()) ? r.rhs[it.dot] : 0;
  }
  std::string symName(int s) const { return s < kNt ? g.terms[s].name : g.nonterms[s - kNt]; }
  std::string itemText(const Item& it) const {
    const Rule& r = g.rules[it.rule];
    std::string s = g.nonterms[r.lhs] + ":";
    for (size_t i = 0; i <= r.rhs.size(); i++) {
      if (static_cast<int>(i) == it.dot) s += " .";
      if (i < r.rhs.size()) s += " " + symName(r.rhs[i]);
    }
    return s + "   (" + std::to_string(it.rule) + ")";
  }
  std::string ruleText(int r) const {
    return "rule " + std::to_string(r) + " (" + g.rules[r].name + ")";
  }

  // items grows while the loop walks it, so rules added here are expanded in turn. Each
  // nonterminal's rules are added at most once.
  void closure(State& st) {
    st.items = st.kernel;
    std::vector<bool> expanded(nnt);
    for (size_t u = 0; u < st.items.size(); u++) {
      int s = next(st.items[u]);
      if (s < kNt || expanded[s - kNt]) continue;
      expanded[s - kNt] = true;
      for (int r : rulesOf[s - kNt]) st.items.push_back({r, 0});
    }
  }

  // States are numbered in the order they are found: each state's gotos are
  // made in the order their symbols first follow a dot in its closure.
  void automaton() {
    // States are keyed by sorted kernel, so an identical kernel reuses the existing state. seen[x]
    // == i marks symbols this state has already handled.
    std::map<std::vector<Item>, int> index;
    states.push_back({{{0, 0}}, {}, {}, 0});
    index[states[0].kernel] = 0;
    std::vector<int> seen(nsym, -1);
    for (size_t i = 0; i < states.size(); i++) {
      closure(states[i]);
      std::vector<Item> items = states[i].items;
      for (size_t p = 0; p < items.size(); p++) {
        int s = next(items[p]);
        // There is no transition on $end. actions turns the item $accept: S . $end into accept
        // instead.
        if (s == 0 || s == kEnd || seen[sym(s)] == static_cast<int>(i)) continue;
        seen[sym(s)] = static_cast<int>(i);
        std::vector<Item> k;
        // Items before p cannot have s after their dot, since s is first seen at p, so the search
        // starts at p.
        for (size_t q = p; q < items.size(); q++)
          if (next(items[q]) == s) k.push_back({items[q].rule, items[q].dot + 1});
        std::sort(k.begin(), k.end());
        auto [it, added] = index.emplace(k, static_cast<int>(states.size()));
        if (added) states.push_back({k, {}, {}, s});
        states[i].trans.push_back({s, it->second});
      }
    }
    go.assign(states.size() * nsym, -1);
    for (size_t i = 0; i < states.size(); i++)
      for (auto [s, to] : states[i].trans) go[i * nsym + sym(s)] = to;
  }

  // Depth-first closure over rel: each f[x] takes the union of f[y] for every y reachable from x.
  // The members of a cycle are popped together and given the root's set. INT_MAX marks a finished
  // node so later minima are not lowered by it.
  static void digraph(const std::vector<std::vector<int>>& rel, std::vector<Bits>& f) {
    const int n = static_cast<int>(f.size());
    std::vector<int> depth(n, 0), stack;
    std::function<void(int)> visit = [&](int x) {
      stack.push_back(x);
      const int d = static_cast<int>(stack.size());
      depth[x] = d;
      for (int y : rel[x]) {
        if (depth[y] == 0) visit(y);
        depth[x] = std::min(depth[x], depth[y]);
        f[x].merge(f[y]);
      }
      if (depth[x] == d) {
        for (;;) {
          int top = stack.back();
          stack.pop_back();
          depth[top] = INT_MAX;
          if (top == x) break;
          f[top] = f[x];
        }
      }
    };
    for (int x = 0; x < n; x++)
      if (depth[x] == 0) visit(x);
  }

  // Lookahead sets of the reductions: la[state] maps a rule to its set.
  std::vector<std::map<int, Bits>> lookaheads() {
    // Fixpoint: a left side becomes nullable once every symbol on some right side of it is a
    // nullable nonterminal, and an empty right side qualifies at once. The loop repeats until a
    // pass changes nothing.
    nullable.assign(nnt, false);
    for (bool more = true; more;) {
      more = false;
      for (const Rule& r : g.rules) {
        if (nullable[r.lhs]) continue;
        bool all = std::all_of(r.rhs.begin(), r.rhs.end(), [&](int s) { return s >= kNt && nullable[s - kNt]; });
        if (all) nullable[r.lhs] = more = true;
      }
    }
    // The nonterminal transitions.
    std::vector<std::pair<int, int>> nt;  // (state, nonterminal)
    std::map<std::pair<int, int>, int> ntIndex;
    for (size_t i = 0; i < states.size(); i++)
      for (auto [s, to] : states[i].trans)
        if (s >= kNt) {
          ntIndex[{static_cast<int>(i), s - kNt}] = static_cast<int>(nt.size());
          nt.push_back({static_cast<int>(i), s - kNt});
        }
    const int n = static_cast<int>(nt.size());
    std::vector<Bits> f(n, Bits(nterm));
    std::vector<std::vector<int>> reads(n), includes(n);
    std::map<std::pair<int, int>, std::vector<int>> lookback;  // (state, rule) -> transitions
    for (int x = 0; x < n; x++) {
      auto [p, a] = nt[x];
      // q is where state p goes on nonterminal a.
      int q = go[p * nsym + sym(kNt + a)];
      // Directly read: the terminals that follow a dot in the target state,
      // end of input included where the start rule is complete but for it.
      for (const Item& it : states[q].items) {
        int s = next(it);
        // s > 0 skips complete items. $end enters through the start item in the state reached on
        // S.
        if (s > 0 && s < kNt) f[x].set(s);
      }
      // Reads: gotos out of q on nullable nonterminals, whose own read sets also follow a.
      for (auto [s, to] : states[q].trans)
        if (s >= kNt && nullable[s - kNt]) reads[x].push_back(ntIndex.at({q, s - kNt}));
      // Walks each rule of a from p. A nonterminal whose remaining suffix is all nullable is
      // included in x. The state where the walk ends is the one that reduces r, and it looks back
      // to x.
      for (int r : rulesOf[a]) {
        const std::vector<int>& rhs = g.rules[r].rhs;
        int st = p;
        for (size_t i = 0; i < rhs.size(); i++) {
          if (rhs[i] >= kNt) {
            bool rest = std::all_of(rhs.begin() + i + 1, rhs.end(),
                                    [&](int s) { return s >= kNt && nullable[s - kNt]; });
            if (rest) includes[ntIndex.at({st, rhs[i] - kNt})].push_back(x);
          }
          st = go[st * nsym + sym(rhs[i])];
        }
        lookback[{st, r}].push_back(x);
      }
    }
    // Reads must be closed before includes, because includes propagates the completed read sets.
    digraph(reads, f);
    digraph(includes, f);
    std::vector<std::map<int, Bits>> la(states.size());
    // The lookahead of rule r in state i is the union of the follow sets of every transition it
    // looks back to.
    for (auto& [key, xs] : lookback) {
      Bits b(nterm);
      for (int x : xs) b.merge(f[x]);
      la[key.first].emplace(key.second, b);
    }
    return la;
  }

  bool actions() {
    auto la = lookaheads();
    std::string report;
    // Encoding: a positive value shifts to that state, a negative value reduces by -value, kAccept
    // accepts, and 0 is an error.
    action.assign(states.size(), std::vector<int>(nterm, 0));
    for (size_t i = 0; i < states.size(); i++) {
      std::vector<int>& a = action[i];
      std::string here;
      for (auto [s, to] : states[i].trans)
        if (s < kNt) a[s] = to;
      // Shifts and accept are entered first, so every reduction below is checked against them.
      for (const Item& it : states[i].items)
        if (it.rule == 0 && it.dot == 1) a[kEnd] = kAccept;
      for (const Item& it : states[i].items) {
        // Only complete items reduce, and rule 0 is handled by accept.
        if (next(it) != 0 || it.rule == 0) continue;
        const int r = it.rule;
        const Bits& b = la[i].at(r);
        for (int k = 1; k < nterm; k++) {
          if (!b.has(k)) continue;
          const std::string on = " on " + g.terms[k].name + ": ";
          if (a[k] == 0) {
            a[k] = -r;
          } else if (a[k] < 0) {
            // The first reduction stays in the table, but any reported conflict fails the whole
            // run.
            here += "  reduce/reduce conflict" + on + ruleText(-a[k]) + " or " + ruleText(r) + "\n";
          } else if (a[k] == kAccept) {
            here += "  accept/reduce conflict" + on + ruleText(r) + "\n";
          } else {
            // Resolved only when both the rule and the token have a precedence. Reduce when the
            // token's level is at most the rule's, otherwise keep the shift. A '+' rule at level 1
            // meeting '*' at level 2 shifts.
            const int pr = g.rules[r].prec, pt = g.terms[k].prec;
            if (pr == 0 || pt == 0)
              here += "  shift/reduce conflict" + on + "shift to state " + std::to_string(a[k]) + " or reduce by " +
                      ruleText(r) + "\n";
            else if (pt <= pr)  // every level is left-associative
              a[k] = -r;
          }
        }
      }
      if (!here.empty()) {
        // Each conflicting state is reported with its kernel items, followed by its conflicts.
        report += "state " + std::to_string(i) + ":\n";
        for (const Item& it : states[i].kernel) report += "    " + itemText(it) + "\n";
        report += here;
      }
    }
    if (!report.empty()) {
      err = "unresolved conflicts\n" + report;
      return false;
    }
    return true;
  }

  // Default actions, the exception list and the lists of shifts.
  std::vector<std::vector<std::pair<int, int>>> defaults() {
    const int ns = static_cast<int>(states.size());
    std::vector<std::vector<std::pair<int, int>>> shifts(ns);
    t.def.assign(ns, 0);
    defRule.assign(ns, 0);
    t.exca.clear();
    t.nexca = 0;
    for (int i = 0; i < ns; i++) {
      std::vector<int> a = action[i];
      // The most frequent reduction becomes the default (the first one in
      // token order on a tie), unless the state shifts the error token.
      int best = 0, times = 0;
      // For a = {-3, -3, -5, 7}, rule 3 is the best, found twice. An entry equal to the current
      // best is not counted again.
      for (int k = 1; k < nterm; k++) {
        if (a[k] >= 0 || -a[k] == best) continue;
        int count = static_cast<int>(std::count(a.begin(), a.end(), a[k]));
        if (count > times) best = -a[k], times = count;
      }
      // A state that shifts error gets no default, so that when error is the lookahead the
      // reduction is not taken in place of the shift.
      if (a[kErrTok] > 0 && a[kErrTok] != kAccept) best = 0;
      std::vector<int> ex;
      // Entries left after the default are recorded: reductions, accept as -1, and shifts, which
      // go to the lists for pack.
      for (int k = 1; k < nterm; k++) {
        if (best != 0 && a[k] == -best) continue;
        if (a[k] == kAccept) ex.insert(ex.end(), {k, -1});
        else if (a[k] < 0) ex.insert(ex.end(), {k, -a[k]});
        else if (a[k] > 0) shifts[i].push_back({k, a[k]});
      }
      t.def[i] = defRule[i] = best;
      if (!ex.empty()) {
        // exca block layout: -1, state, then pairs of token and rule (or -1 for accept), then -2
        // and the default. def -2 tells the reader to search exca.
        t.exca.insert(t.exca.end(), {-1, i});
        t.exca.insert(t.exca.end(), ex.begin(), ex.end());
        t.exca.insert(t.exca.end(), {-2, best});
        t.def[i] = -2;
        t.nexca++;
      }
    }
    return shifts;
  }

  // Packs the shifts of every state and the gotos of every nonterminal into
  // one array: the lists hardest to place (many entries over a wide span) go
  // in first, each at the lowest base where it fits.
  bool pack(const std::vector<std::vector<std::pair<int, int>>>& shifts) {
    const int ns = static_cast<int>(states.size());
    constexpr int kSize = 1 << 16;
    // Zero marks a free cell. A goto list at base p puts its default at p and its target for state
    // s at p + s + 1. A shift list at base n puts its target for token k at n + k.
    std::vector<int> amem(kSize, 0);
    int maxa = 0, maxoff = 0;
    // Gotos: the most frequent target is the default, the others are listed.
    std::vector<std::vector<std::pair<int, int>>> gotos(nnt);
    std::vector<int> gdef(nnt, 0), ggreed(nnt, 0), sgreed(ns, 0);
    for (int a = 1; a < nnt; a++) {
      std::vector<int> to;
      for (int i = 0; i < ns; i++) to.push_back(go[i * nsym + sym(kNt + a)]);
      int times = 0;
      for (int i = 0; i < ns; i++) {
        if (to[i] < 0 || to[i] == gdef[a]) continue;
        // Counting starts at i, the first place to[i] occurs, so the count covers every
        // occurrence.
        int count = static_cast<int>(std::count(to.begin() + i, to.end(), to[i]));
        if (count > times) gdef[a] = to[i], times = count;
      }
      int j = 0;
      for (int i = 0; i < ns; i++)
        if (to[i] >= 0 && to[i] != gdef[a]) gotos[a].push_back({i, to[i]}), j = std::max(j, i);
      ggreed[a] = 1 + 2 * static_cast<int>(gotos[a].size()) + 2 * j;
      maxoff = std::max(maxoff, j);
    }
    for (int i = 0; i < ns; i++) {
      if (shifts[i].empty()) continue;
      int lo = shifts[i].front().first, hi = shifts[i].back().first;
      // Shift bases start at -maxoff, so the smallest token plus its base cannot fall below zero.
      maxoff = std::max(maxoff, lo);
      sgreed[i] = 2 * static_cast<int>(shifts[i].size()) + 2 * hi;
    }
    t.pact.assign(ns, kFlag);
    t.pgo.assign(nnt, 0);
    for (;;) {
      int max = 0, pick = 0;
      for (int a = 1; a < nnt; a++)
        if (ggreed[a] >= max) max = ggreed[a], pick = -a;
      for (int i = 0; i < ns; i++)
        if (sgreed[i] >= max) max = sgreed[i], pick = i;
      if (max == 0) break;
      if (pick < 0) {
        const int a = -pick;
        ggreed[a] = 0;
        int p = 0;
        for (;; p++) {
          if (p >= kSize) return fail("goto table of " + g.nonterms[a] + " does not fit");
          // A goto list needs its base cell and every entry cell free. It shares no cells.
          if (amem[p] != 0) continue;
          bool ok = true;
          for (auto [s, to] : gotos[a]) {
            int pos = p + s + 1;
            if (pos >= kSize) return fail("goto table of " + g.nonterms[a] + " does not fit");
            if (amem[pos] != 0) { ok = false; break; }
          }
          if (ok) break;
        }
        amem[p] = gdef[a];
        maxa = std::max(maxa, p);
        for (auto [s, to] : gotos[a]) amem[p + s + 1] = to, maxa = std::max(maxa, p + s + 1);
        t.pgo[a] = p;
      } else {
        const int i = pick;
        sgreed[i] = 0;
        int n = -maxoff;
        for (;; n++) {
          if (n >= kSize) return fail("shifts of state " + std::to_string(i) + " do not fit");
          bool ok = true, fresh = false;
          for (auto [k, to] : shifts[i]) {
            int s = k + n;
            // Shift entries may land on cells already holding the same target, sharing them with
            // earlier lists.
            if (s < 0 || s >= kSize || (amem[s] != 0 && amem[s] != to)) { ok = false; break; }
            if (amem[s] == 0) fresh = true;
          }
          if (!ok) continue;
          // A base is shared only by states with the same shifts.
          int same = -1;
          for (int j = 0; j < ns && ok; j++)
            if (t.pact[j] == n) {
              // Taking another state's base is allowed only when no cell would be new and the
              // lists have the same length, which means the shifts are the same. Nothing is then
              // written.
              if (fresh || shifts[j].size() != shifts[i].size()) ok = false;
              else same = j;
            }
          if (!ok) continue;
          if (same < 0) {
            for (auto [k, to] : shifts[i]) amem[k + n] = to, maxa = std::max(maxa, k + n);
          }
          break;
        }
        // kFlag in pact marks a state with no shifts, so a real base must lie above it.
        if (n <= kFlag) return fail("shift base of state " + std::to_string(i) + " is out of range");
        t.pact[i] = n;
      }
    }
    // act ends at the highest cell any list used.
    t.act.assign(amem.begin(), amem.begin() + maxa + 1);
    return true;
  }

  bool fail(const std::string& m) {
    err = m;
    return false;
  }

  // The packed tables must give every state the action of the unpacked
  // table for every token and every goto (a default reduction may stand
  // where the unpacked table has an error).
  bool check() {
    const int last = static_cast<int>(t.act.size());
    for (size_t i = 0; i < states.size(); i++) {
      const int st = static_cast<int>(i);
      for (int k = 1; k < nterm; k++) {
        int got = 0;  // as action[]: shift > 0, reduce < 0, accept, error 0
        int n = t.pact[i];
        bool shifted = false;
        if (n > kFlag) {
          n += k;
          if (n >= 0 && n < last && t.chk[t.act[n]] == k) got = t.act[n], shifted = true;
        }
        if (!shifted) {
          int d = t.def[i];
          if (d == -2) {
            size_t x = 0;
            while (!(t.exca[x] == -1 && t.exca[x + 1] == st)) x += 2;
            for (x += 2; t.exca[x] >= 0 && t.exca[x] != k; x += 2) {
            }
            d = t.exca[x + 1];
            // A -1 in exca means accept.
            d = d < 0 ? kAccept : d;
          }
          got = d == kAccept ? kAccept : -d;
        }
        const int want = action[i][k];
        bool ok = got == want || (want == 0 && got < 0 && -got == defRule[i]);
        if (!ok)
          return fail("packed tables disagree in state " + std::to_string(i) + " on " + g.terms[k].name);
      }
    }
    for (size_t i = 0; i < states.size(); i++)
      for (auto [s, to] : states[i].trans) {
        if (s < kNt) continue;
        const int a = s - kNt, gb = t.pgo[a], j = gb + static_cast<int>(i) + 1;
        int got = t.act[gb];
        // The cell at base + state + 1 counts only if its target was entered on this nonterminal,
        // whose chk is -a. Otherwise the default at the base applies.
        if (j < last && t.chk[t.act[j]] == -a) got = t.act[j];
        if (got != to)
          return fail("packed gotos disagree in state " + std::to_string(i) + " on " + g.nonterms[a]);
      }
    return true;
  }

  void misc() {
    const int ns = static_cast<int>(states.size());
    t.nstates = ns;
    t.chk.assign(ns, kFlag);
    for (int i = 1; i < ns; i++) {
      int s = states[i].access;
      // Terminals are stored as they are and nonterminals as negative numbers, so chk tells shift
      // targets from goto targets.
      t.chk[i] = s < kNt ? s : -(s - kNt);
    }
    t.r1.clear();
    t.r2.clear();
    // For each rule, r1 holds its left side and r2 its length, the number of stack entries a
    // reduction pops.
    for (const Rule& r : g.rules) {
      t.r1.push_back(r.lhs);
      t.r2.push_back(static_cast<int>(r.rhs.size()));
    }
    int maxChar = 0, maxCode = kPrivate + 1;
    for (int k = 1; k < nterm; k++) {
      const Terminal& tm = g.terms[k];
      if (tm.name[0] == '\'') maxChar = std::max(maxChar, tm.code);
      else if (tm.code >= kPrivate) maxCode = std::max(maxCode, tm.code);
    }
    // tok1 maps character codes to internal numbers, with unknown characters mapped to $unk and
    // code 0 to $end. tok2 covers codes from kPrivate up. Any other code goes into tok3 as a pair.
    t.tok1.assign(maxChar + 1, kUnk);
    t.tok1[0] = kEnd;
    t.tok2.assign(maxCode - kPrivate + 1, 0);
    t.tok3.clear();
    for (int k = kErrTok; k < nterm; k++) {
      const Terminal& tm = g.terms[k];
      if (tm.name[0] == '\'') t.tok1[tm.code] = k;
      else if (tm.code >= kPrivate) t.tok2[tm.code - kPrivate] = k;
      else t.tok3.insert(t.tok3.end(), {tm.code, k});
    }
    t.tok3.push_back(0);
  }

  // misc must run before check, which reads chk. pack uses the shift lists that defaults returns.
  bool run() {
    nterm = static_cast<int>(g.terms.size());
    nnt = static_cast<int>(g.nonterms.size());
    nsym = nterm + nnt;
    rulesOf.assign(nnt, {});
    for (size_t r = 0; r < g.rules.size(); r++) rulesOf[g.rules[r].lhs].push_back(static_cast<int>(r));
    automaton();
    if (!actions()) return false;
    auto shifts = defaults();
    misc();
    if (!pack(shifts)) return false;
    return check();
  }
};

}  // namespace

// Resets t, so nothing from an earlier call remains, even when this call fails.
bool MakeTables(const Grammar& g, Tables& t, std::string& err) {
  t = Tables{};
  Builder b(g, t, err);
  return b.run();
}

}  // namespace yaccgen

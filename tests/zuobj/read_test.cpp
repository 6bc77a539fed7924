/*
 * Checks zuobj::Parse against bytes from objtest's independent builders. The tests read every
 * field of a full object back, check how function file lists and names are shared, and compare the
 * file and memory readers. They also inject stream failures and cover import-path escaping, SymID
 * and SymKind names, repeated init, tables of object and archive errors, and truncation at each
 * byte. The helpers parse from memory, build byte strings, and turn parsed spans back into the
 * bytes they cover for comparison.
 */
#include "zuobj/read.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "obj/zu.h"
#include "objbuilder.h"

namespace {

using objtest::ArchiveBuilder;
using objtest::Bytes;
using objtest::Member;
using objtest::ObjBuilder;
using zuobj::Data;
using zuobj::SymID;

zuobj::ParseResult parse(const Bytes& b, std::string_view path = "main") {
  zuobj::MemReader r(b);
  return zuobj::Parse(r, path);
}

// The error text of parsing b; "" on success.
std::string parseErr(const Bytes& b) { return parse(b).err.msg; }

Bytes str(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes varint(int64_t v) {
  Bytes b;
  objtest::putVarint(b, v);
  return b;
}

// A record's list as a vector, for comparing with what was written.
template <class T>
std::vector<std::remove_const_t<T>> vec(std::span<T> s) {
  // Copies a parsed span into a vector without const, so it compares with a vector literal.
  return {s.begin(), s.end()};
}

// The bytes a span covers, for comparing with what was written.
Bytes span(const Bytes& file, Data d) {
  // A span outside the file returns a marker that differs from any expected contents, rather than
  // reading out of bounds.
  if (d.Offset < 0 || d.Size < 0 || d.Offset + d.Size > int64_t(file.size())) return str("<out of range>");
  return Bytes(file.begin() + d.Offset, file.begin() + d.Offset + d.Size);
}

// An object with every kind of field, read back by several tests.
ObjBuilder fullObject() {
  ObjBuilder b;
  // The repeated "x" stays: imports are kept in order with duplicates.
  b.imports({"x", "a.b/y", "x"});
  // Each "" in a name is replaced by the escaped import path, here a.b/c%2ed, even mid-name as in
  // runtime.h"".. Size 12 is larger than the 6 data bytes, and the last relocation has no target
  // and the smallest 32-bit addend.
  b.sym("\"\".f", zuobj::STEXT)
      .flags(3)
      .size(12)
      .type("type.\"\".T")
      .data({0x90, 0x91, 0x92, 0x93, 0x94, 0x95})
      .reloc(1, 4, 5, -4, {"\"\".g", 1})
      .reloc(2, 8, 1, 2147483647, {"runtime.h\"\".", 0})
      .reloc(0, 0, 0, -2147483648LL, {})
      .func({.args = 24,
             .frame = -8,
             .nosplit = 1,
             .flags = 2,
             .vars = {{{"\"\".v", 1}, -16, 1, {"type.int", 0}}, {{"p", 0}, 8, 2, {}}},
             .pcsp = {0x02, 0x08, 0x00},
             .pcfile = {0x02, 0x04},
             .pcline = {0x14, 0x02, 0x02, 0x02},
             .pcdata = {{0x07, 0x01}, {}, {0x03}},
             .funcdata = {{"\"\".f.args_stackmap", 0}, {"", 42}, {"gclocals·1", -3}},
             .files = {"/src/a.s", "b.s"}});
  // 300 bytes need a two-byte length varint, and the 10000 below need three.
  Bytes big(300);
  for (size_t i = 0; i < big.size(); i++) big[i] = uint8_t(i * 7);
  b.sym("\"\".d", zuobj::SNOPTRDATA).version(9).flags(2).data(big);
  Bytes huge(10000);
  for (size_t i = 0; i < huge.size(); i++) huge[i] = uint8_t(i * 13 + 1);
  b.sym("\"\".\"\".twice", zuobj::SRODATA).data(huge);
  // Same name as the SNOPTRDATA record, and its version 1 equals what version 9 becomes, so the
  // two records share an identity.
  b.sym("\"\".d", zuobj::SBSS).version(1).size(64);
  return b;
}

TEST(Parse, ReadsEveryFieldBack) {
  Bytes obj = fullObject().bytes();
  auto [pkg, err] = parse(obj, "a.b/c.d");
  ASSERT_FALSE(err) << err.msg;
  EXPECT_EQ(pkg->ImportPath, "a.b/c.d");
  EXPECT_EQ(pkg->Imports, (std::vector<std::string>{"x", "a.b/y", "x"}));
  // MaxVersion is 1: version 9 was renumbered to 1, and every other record has version 0.
  EXPECT_EQ(pkg->MaxVersion, 1);
  ASSERT_EQ(pkg->Syms.size(), 4u);

  const zuobj::Sym& f = *pkg->Syms[0];
  EXPECT_EQ(SymID(f), (SymID{"a.b/c%2ed.f", 0}));
  EXPECT_EQ(f.Kind, zuobj::STEXT);
  EXPECT_TRUE(f.DupOK);
  EXPECT_EQ(f.Size, 12);
  EXPECT_EQ(f.Type, (SymID{"type.a.b/c%2ed.T", 0}));
  EXPECT_EQ(span(obj, f.Data), (Bytes{0x90, 0x91, 0x92, 0x93, 0x94, 0x95}));
  // Reloc lists offset, size, target, addend and type; the written addend -2147483648 comes back
  // as INT32_MIN.
  EXPECT_EQ(vec(f.Reloc), (std::vector<zuobj::Reloc>{
                         {1, 4, {"a.b/c%2ed.g", 1}, -4, 5},
                         {2, 8, {"runtime.ha.b/c%2ed.", 0}, 2147483647, 1},
                         {0, 0, {"", 0}, INT32_MIN, 0},
                     }));
  ASSERT_TRUE(f.Func);
  const zuobj::Func& fn = *f.Func;
  EXPECT_EQ(fn.Args, 24);
  EXPECT_EQ(fn.Frame, -8);
  EXPECT_TRUE(fn.NoSplit);
  EXPECT_FALSE(fn.Leaf);  // only the cfunc bit was set
  // Var holds name, kind, offset and type; "p", written with kind 2 and offset 8, reads back as
  // {"p", 2, 8}.
  EXPECT_EQ(vec(fn.Var), (std::vector<zuobj::Var>{{"a.b/c%2ed.v", 1, -16, {"type.int", 0}}, {"p", 2, 8, {}}}));
  EXPECT_EQ(span(obj, fn.PCSP), (Bytes{0x02, 0x08, 0x00}));
  EXPECT_EQ(span(obj, fn.PCFile), (Bytes{0x02, 0x04}));
  EXPECT_EQ(span(obj, fn.PCLine), (Bytes{0x14, 0x02, 0x02, 0x02}));
  ASSERT_EQ(fn.PCData.size(), 3u);
  EXPECT_EQ(span(obj, fn.PCData[0]), (Bytes{0x07, 0x01}));
  // An empty span sits just after its own length byte.
  EXPECT_EQ(fn.PCData[1], (Data{fn.PCData[0].Offset + 2 + 1, 0}));
  EXPECT_EQ(span(obj, fn.PCData[2]), (Bytes{0x03}));
  // The empty name stays empty rather than getting the package prefix, and offset -3 is kept
  // negative.
  EXPECT_EQ(vec(fn.FuncData), (std::vector<zuobj::FuncData>{
                             {{"a.b/c%2ed.f.args_stackmap", 0}, 0}, {{"", 0}, 42}, {{"gclocals·1", 0}, -3}}));
  EXPECT_EQ(vec(fn.File), (std::vector<std::string_view>{"/src/a.s", "b.s"}));

  // Version 9 in the file is this object's number; bit 1 alone is not DupOK.
  const zuobj::Sym& d = *pkg->Syms[1];
  EXPECT_EQ(SymID(d), (SymID{"a.b/c%2ed.d", 1}));
  EXPECT_FALSE(d.DupOK);
  EXPECT_EQ(d.Size, 300);
  EXPECT_EQ(span(obj, d.Data).size(), 300u);
  // 299 * 7 is cut to a byte by the uint8_t cast on both sides.
  EXPECT_EQ(span(obj, d.Data)[299], uint8_t(299 * 7));
  EXPECT_EQ(d.Func, nullptr);

  const zuobj::Sym& twice = *pkg->Syms[2];
  EXPECT_EQ(twice.Name, "a.b/c%2ed.a.b/c%2ed.twice");
  EXPECT_EQ(span(obj, twice.Data).size(), 10000u);
  EXPECT_EQ(span(obj, twice.Data)[9999], uint8_t(9999 * 13 + 1));

  // A second record with the same identity is kept.
  const zuobj::Sym& d2 = *pkg->Syms[3];
  EXPECT_EQ(SymID(d2), SymID(d));
  EXPECT_EQ(d2.Kind, zuobj::SBSS);
  EXPECT_EQ(d2.Size, 64);
  // Size 64 with no contents gives an empty span.
  EXPECT_EQ(d2.Data.Size, 0);
}

// Each function gets its own list of file names, whatever the lists before
// it; an equal list is stored once, and so is each name of a package.
TEST(Parse, FileLists) {
  const std::vector<std::vector<std::string>> lists = {
      {"a.s", "b.s"}, {"a.s", "b.s"}, {"a.s"}, {"a.s", "c.s"}, {}, {"\"\".s"}, {"a.s", "b.s"}};
  ObjBuilder b;
  for (size_t i = 0; i < lists.size(); i++)
    b.sym("f" + std::to_string(i), zuobj::STEXT).func({.files = lists[i]});
  auto [pkg, err] = parse(b.bytes(), "p");
  ASSERT_FALSE(err) << err.msg;
  ASSERT_EQ(pkg->Syms.size(), lists.size());
  std::vector<std::span<const std::string_view>> got;
  for (size_t i = 0; i < lists.size(); i++) {
    got.push_back(pkg->Syms[i]->Func->File);
    std::vector<std::string_view> want(lists[i].begin(), lists[i].end());
    // The "" in entry 5 becomes the import path p.
    if (i == 5) want = {"p.s"};
    EXPECT_EQ(vec(got[i]), want) << i;
  }
  // The equal second list reuses the first one's storage, while {a.s, c.s}, though it starts the
  // same, gets its own.
  EXPECT_EQ(got[1].data(), got[0].data());
  EXPECT_NE(got[3].data(), got[0].data());
  // The name a.s is stored once, so views from different lists point at the same characters.
  EXPECT_EQ(got[2][0].data(), got[0][0].data());
  EXPECT_EQ(got[3][0].data(), got[0][0].data());
}

TEST(Parse, FileInputMatchesMemoryInput) {
  Bytes obj = fullObject().bytes();
  objtest::TempDir dir;
  // The same bytes on disk go through FileReader, and every symbol must match the memory parse
  // field for field, spans included.
  std::string path = dir.write("f.o", obj);
  int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  zuobj::FileReader fr(fd, path);
  auto [pkg, err] = zuobj::Parse(fr, "a.b/c.d");
  ::close(fd);
  ASSERT_FALSE(err) << err.msg;
  auto mem = parse(obj, "a.b/c.d");
  ASSERT_EQ(pkg->Syms.size(), mem.pkg->Syms.size());
  for (size_t i = 0; i < pkg->Syms.size(); i++) {
    const zuobj::Sym& a = *pkg->Syms[i];
    const zuobj::Sym& b = *mem.pkg->Syms[i];
    EXPECT_EQ(SymID(a), SymID(b));
    EXPECT_EQ(a.Data, b.Data);
    EXPECT_EQ(vec(a.Reloc), vec(b.Reloc));
    EXPECT_EQ(bool(a.Func), bool(b.Func));
    if (a.Func && b.Func) {
      EXPECT_EQ(*a.Func, *b.Func);
    }
  }
}

// A stream that hands out the first n bytes of an input and then fails.
class FailingReader : public zuobj::MemReader {
 public:
  FailingReader(const Bytes& b, int64_t n) : MemReader(b), n_(n) {}
  int64_t Read(uint8_t* p, int64_t n, zuobj::Error& err) override {
    // Reads are capped at the bytes left of the first n; once none remain, a zero-byte read sets
    // the error. With n 40, reads hand out up to 40 bytes in total, and the next read fails.
    int64_t m = MemReader::Read(p, std::min(n, n_ - done_), err);
    done_ += m;
    if (m == 0) err = zuobj::Error("read f.o: disk on fire");
    return m;
  }

 private:
  int64_t n_, done_ = 0;
};

TEST(Parse, StreamFailureIsReportedAsItsOwnText) {
  Bytes obj = fullObject().bytes();
  for (int64_t n : {0, 40, 300}) {  // at the magic, in the body, inside a block
    FailingReader r(obj, n);
    auto [pkg, err] = zuobj::Parse(r, "p");
    EXPECT_EQ(pkg, nullptr);
    // The stream's own message is returned unchanged, not replaced by an end-of-file error.
    EXPECT_EQ(err.msg, "read f.o: disk on fire") << n;
  }
}

TEST(Parse, EmptyImportPathPlaceholder) {
  ObjBuilder b;
  b.sym("\"\".f", zuobj::SDATA);
  // An empty path is replaced by "", which is then escaped to %22%22 in names.
  auto [pkg, err] = parse(b.bytes(), "");
  ASSERT_FALSE(err) << err.msg;
  EXPECT_EQ(pkg->ImportPath, "\"\"");
  EXPECT_EQ(pkg->Syms[0]->Name, "%22%22.f");
}

TEST(ImportPathToPrefix, Escapes) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a.b/c.d", "a.b/c%2ed"},
      {"\"\"", "%22%22"},
      {"", ""},
      {"fmt", "fmt"},
      {"x.y", "x%2ey"},  // no slash: the whole path is the last element
      {"a/b c%d\x7f", "a/b%20c%25d%7f"},
      {"p/\xc3\xa9\t", "p/%c3%a9%09"},
      {"a.b/", "a.b/"},
  };
  // The cases show the escaping: space, %, control bytes, 0x7f and non-ASCII bytes become
  // lower-case %xx, and a dot is escaped only after the last slash.
  for (const auto& c : cases) EXPECT_EQ(zuobj::importPathToPrefix(c.in), c.out) << c.in;
}

TEST(Names, SymIDAndSymKind) {
  EXPECT_EQ((SymID{"main.f", 0}).String(), "main.f");
  // A nonzero version is appended as <n>.
  EXPECT_EQ((SymID{"x<>", 3}).String(), "x<><3>");
  const struct {
    int32_t kind;
    const char* name;
  } cases[] = {{1, "STEXT"},       {11, "SPCLNTAB"},     {34, "SHOSTOBJ"},    {0, ""},
               {18, ""},           {35, "SymKind(35)"}, {-1, "SymKind(-1)"}, {22, "SBSS"},
               {23, "SNOPTRBSS"},  {7, "SRODATA"}};
  // Kinds 0 and 18 have empty names; numbers outside the table print as SymKind(n).
  for (const auto& c : cases) EXPECT_EQ(zuobj::SymKind(c.kind).String(), c.name) << c.kind;
}

TEST(Init, RunsTheCoreInitialiserOnce) {
  zuobj::init();
  // Calling twice is allowed; both flags read 0 afterwards.
  zuobj::init();
  EXPECT_EQ(obj::Fieldtrack_enabled, 0);
  EXPECT_EQ(obj::Framepointer_enabled, 0);
}

// Copies of the error texts, compared with the std::string that parseErr returns.
const std::string kEOF(zuobj::ErrUnexpectedEOF);
const std::string kCorrupt(zuobj::errCorruptObject);
const std::string kNotObj(zuobj::errNotObject);
const std::string kCorruptAr(zuobj::errCorruptArchive);

// A record whose kind is the given varint bytes, otherwise empty.
Bytes recordWithKind(const Bytes& kind) { return cat({{0xfe}, kind, {0, 0, 0, 0, 0, 0, 0, 0}}); }

TEST(Parse, ObjectErrors) {
  const Bytes hdr = str("zu object darwin amd64 v\n!\n");
  const Bytes start = {0, 0, 'z', 'u', '1', '3', 'l', 'd', 1, 0};  // start marker, version, no imports
  const Bytes end = {0xff, 0xff, 'z', 'u', '1', '3', 'l', 'd'};
  // A data record up to its relocation count: kind 21, name "d", version 0,
  // flags 0, size 0, no type, no contents.
  auto dataRecord = [](const Bytes& rest) { return cat({{0xfe, 42, 2, 'd', 0, 0, 0, 0, 0, 0}, rest}); };
  // The cases show the reader's limits. An 11-byte varint or a value outside the 32-bit signed
  // range is corrupt, while -2^31 and an over-long encoding of zero are accepted. The byte 0x01 is
  // zig-zag -1, the negative length or count. A huge relocation count fails with end of file as
  // the input runs out. Another target in the header, or bytes after the end marker, are not
  // errors.
  const struct {
    const char* name;
    Bytes in;
    std::string err;
  } cases[] = {
      {"empty", {}, kEOF},
      {"short magic", str("zu obj"), kEOF},
      {"wrong magic", str("zu objeX\n!\n"), kNotObj},
      {"header without end", str("zu object darwin amd64\n"), kCorrupt},
      {"zero byte in header", str(std::string("zu object \0\n!\n", 14)), kCorrupt},
      {"ends after header", hdr, kEOF},
      {"other target in header", cat({str("zu object linux ppc64 x\n!\n"), start, end}), ""},
      {"bad start marker", cat({hdr, str(std::string("\0\0zu13lX\1\0", 10)), end}), kCorrupt},
      {"format version 2", cat({hdr, str(std::string("\0\0zu13ld\2\0", 10)), end}), kCorrupt},
      {"record marker 0", cat({hdr, start, {0x00}, end}), kCorrupt},
      {"ends between records", cat({hdr, start, dataRecord({0})}), kEOF},
      {"bad end marker", cat({hdr, start, {0xff, 0xff, 'z', 'u', '1', '3', 'l', 'X'}}), kCorrupt},
      {"bytes after end marker", cat({hdr, start, end, str("junk")}), ""},
      {"varint of 11 bytes", cat({hdr, start, recordWithKind(Bytes(10, 0xff)), end}), kCorrupt},
      {"varint 2^31", cat({hdr, start, recordWithKind(varint(2147483648LL)), end}), kCorrupt},
      {"varint -2^31-1", cat({hdr, start, recordWithKind(varint(-2147483649LL)), end}), kCorrupt},
      {"varint -2^31", cat({hdr, start, recordWithKind(varint(-2147483648LL)), end}), ""},
      {"over-long zero", cat({hdr, start, recordWithKind({0x80, 0x80, 0x00}), end}), ""},
      {"negative string length", cat({hdr, str(std::string("\0\0zu13ld\1", 9)), {0x01}, end}), kCorrupt},
      {"negative data length", cat({hdr, start, {0xfe, 42, 2, 'd', 0, 0, 0, 0, 0, 0x01, 0}, end}), kCorrupt},
      {"negative count", cat({hdr, start, dataRecord({0x01}), end}), kCorrupt},
      {"data past the end", cat({hdr, start, {0xfe, 42, 2, 'd', 0, 0, 0, 0, 0}, varint(100000), {0}, end}), kEOF},
      {"string past the end", cat({hdr, Bytes(start.begin(), start.end() - 1), varint(1000), str("abc")}), kEOF},
      {"2^31-1 relocations", cat({hdr, start, dataRecord(varint(2147483647))}), kEOF},
      {"2^31-1 relocations, more bytes", cat({hdr, start, dataRecord(varint(2147483647)), Bytes(64, 0), end}), kEOF},
  };
  for (const auto& c : cases) EXPECT_EQ(parseErr(c.in), c.err) << c.name;
}

TEST(Parse, KindOutOfRangeIsStoredAsWritten) {
  ObjBuilder b;
  // The smallest 32-bit kind and kind 0, which has no name, are kept as written.
  b.sym("k", -2147483648LL);
  b.sym("z", 0);
  auto [pkg, err] = parse(b.bytes());
  ASSERT_FALSE(err) << err.msg;
  EXPECT_EQ(int32_t(pkg->Syms[0]->Kind), INT32_MIN);
  EXPECT_EQ(int32_t(pkg->Syms[1]->Kind), 0);
}

// Cutting a valid object anywhere gives the error of where the cut falls:
// before 8 bytes the magic is short, inside the text header the scan fails,
// after it every read runs out.
TEST(Parse, TruncatedAtEveryByte) {
  ObjBuilder b;
  b.imports({"fmt"});
  b.sym("main.f", zuobj::STEXT)
      .data({1, 2, 3})
      .reloc(0, 4, 5, 0, "fmt.g")
      .func({.args = 8, .vars = {{"v", 1, 1, "t"}}, .pcsp = {2, 2}, .pcdata = {{1}},
             .funcdata = {{"m", 1}}, .files = {"a.s"}});
  b.sym("main.x", zuobj::SBSS).size(8).type("t");
  Bytes obj = b.bytes();
  // The default header is 30 bytes: cuts 0 to 7 end in a short-magic error, cuts 8 to 29 in a
  // corrupt header, and cuts from 30 on in end of file.
  const size_t headerLen = std::string("zu object darwin amd64 test\n!\n").size();
  ASSERT_EQ(parseErr(obj), "");
  for (size_t n = 0; n < obj.size(); n++) {
    Bytes cut(obj.begin(), obj.begin() + n);
    std::string want = n < 8 ? kEOF : n < headerLen ? kCorrupt : kEOF;
    EXPECT_EQ(parseErr(cut), want) << "cut at " << n;
  }
}

// An object member of an archive with one file-local symbol.
Bytes memberObject(const std::string& imp, const std::string& sym, int64_t version) {
  ObjBuilder b;
  b.imports({imp});
  b.sym(sym, zuobj::SDATA).version(version).data({'d', 'a', 't', 'a', '!'});
  b.sym("global." + sym, zuobj::SDATA);
  return b.bytes();
}

TEST(Archive, MembersAreReadIntoOnePackage) {
  Bytes o1 = memberObject("i1", "\"\".a", 1);
  Bytes o2 = memberObject("i2", "\"\".b", 7);
  Bytes withTail = memberObject("i3", "c", 3);
  // Bytes after a member's end marker, inside the member, are ignored.
  withTail.insert(withTail.end(), {'t', 'a', 'i', 'l'});
  ArchiveBuilder a;
  // The three __. members are skipped, the second with its name already filling the 16-byte field;
  // only a.o, b.o and c.o add imports and symbols.
  a.member("__.PKGDEF", str("hello"))
      .member("__.SYMDEF       ", {})
      .member("a.o", o1)
      .member("__.ZUSYMDEF", str("x"))
      .member("b.o", o2)
      .member("c.o", withTail);
  Bytes ar = a.bytes();
  auto [pkg, err] = parse(ar, "p");
  ASSERT_FALSE(err) << err.msg;
  EXPECT_EQ(pkg->Imports, (std::vector<std::string>{"i1", "i2", "i3"}));
  // Nonzero versions 1, 7 and 3 in the three members read back as 1, 2 and 3, so MaxVersion is 3.
  EXPECT_EQ(pkg->MaxVersion, 3);
  ASSERT_EQ(pkg->Syms.size(), 6u);
  // The "" placeholder becomes p in both symbols of a member, and c, which has none, is unchanged.
  const SymID want[] = {{"p.a", 1}, {"global.p.a", 0}, {"p.b", 2}, {"global.p.b", 0}, {"c", 3}, {"global.c", 0}};
  for (size_t i = 0; i < 6; i++) {
    EXPECT_EQ(SymID(*pkg->Syms[i]), want[i]) << i;
    if (i % 2 == 0) {  // offsets count from the archive's start
      EXPECT_EQ(span(ar, pkg->Syms[i]->Data), str("data!")) << i;
    }
  }
}

TEST(Archive, EmptyArchive) {
  // An archive holding only its magic is an empty package, not an error.
  auto [pkg, err] = parse(str("!<arch>\n"));
  ASSERT_FALSE(err) << err.msg;
  EXPECT_TRUE(pkg->Imports.empty());
  EXPECT_TRUE(pkg->Syms.empty());
  EXPECT_EQ(pkg->MaxVersion, 0);
}

TEST(Archive, Errors) {
  const Bytes obj = memberObject("i", "s", 0);  // odd or even, padded by the builder
  const Bytes odd = [] {
    ObjBuilder b;
    b.sym("s", zuobj::SDATA);
    Bytes o = b.bytes();
    // A newline after the end marker makes the size odd, and trailing bytes in a member are
    // allowed.
    if (o.size() % 2 == 0) o.push_back('\n');
    return o;
  }();
  auto ar = [](std::initializer_list<Member> ms) {
    ArchiveBuilder a;
    for (const Member& m : ms) a.member(m);
    return a.bytes();
  };
  auto wrapped = [](const char* name, const std::string& e) {
    // The member name is quoted with its quote escaped, as the x\"y case expects.
    return "parsing archive member \"" + std::string(name) + "\": " + e;
  };
  // The cases show that a size may end in spaces and start with +, but may not start with a space,
  // be empty, hold other characters or be negative. A name with a leading space is parsed as an
  // object. A declared size past the end is fine if the member's object or skip is complete, and
  // an error stops the walk, wrapped with the member's name.
  const struct {
    const char* name;
    Bytes in;
    std::string err;
  } cases[] = {
      {"skip then object, odd sizes padded", ar({{"__.PKGDEF", str("abcde")}, {"o", odd}, {"o2", obj}}), ""},
      {"odd last member without pad", ar({{"o", obj}, {"o2", odd, {}, "`\n", false}}), ""},
      {"odd skipped member without pad", ar({{"__.PKGDEF", str("abc"), {}, "`\n", false}}), ""},
      {"stray bytes after last member", cat({ar({{"o", obj}}), str("0123456789")}), kEOF},
      {"size with trailing spaces and plus", ar({{"__.PKGDEF", str("123456789012"), "+12"}}), ""},
      {"size with leading space", ar({{"__.PKGDEF", str("ab"), " 2"}}), kCorruptAr},
      {"size of spaces only", ar({{"__.PKGDEF", str("ab"), ""}}), kCorruptAr},
      {"size 1a", ar({{"__.PKGDEF", str("ab"), "1a"}}), kCorruptAr},
      {"negative size", ar({{"__.PKGDEF", str("ab"), "-2"}}), kCorruptAr},
      {"size of a sign alone", ar({{"__.PKGDEF", str("ab"), "+"}}), kCorruptAr},
      {"header end swapped", ar({{"o", obj, {}, "\n`"}}), kCorruptAr},
      {"name with leading space is an object", ar({{" __.PKGDEF", str("hello")}}), wrapped(" __.PKGDEF", kCorrupt)},
      {"object of size 0", ar({{"a.o", {}}}), wrapped("a.o", kCorrupt)},
      {"skipped member of size 0", ar({{"__.PKGDEF", {}}, {"o", obj}}), ""},
      {"not an object", ar({{"x\"y", str("zu object\n!\nXYZXYZXYZ")}}), wrapped("x\\\"y", kCorrupt)},
      {"declared size too small", ar({{"o", obj, std::to_string(obj.size() - 3)}}), wrapped("o", kEOF)},
      {"bad member stops the walk", ar({{"bad", str("!!")}, {"o", obj}}), wrapped("bad", kCorrupt)},
      {"declared size past the end, object complete", ar({{"o", obj, "99999"}}), ""},
      {"declared size past the end, object cut",
       [&] { Bytes b = ar({{"o", obj, "99999"}}); b.erase(b.end() - 4, b.end()); return b; }(), wrapped("o", kEOF)},
      {"skipped member past the end", ar({{"__.PKGDEF", str("abc"), "5000"}}), ""},
      {"short header", cat({str("!<arch>\n"), str("__.PKGDEF")}), kEOF},
  };
  for (const auto& c : cases) EXPECT_EQ(parseErr(c.in), c.err) << c.name;
}

}  // namespace

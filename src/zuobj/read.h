// Reader of object files and package archives.
//
// Parse turns one object file, or one archive of object files, into a
// Package: the import path, the imports and one Sym per symbol record with
// its relocations and, for functions, the function information. Contents and
// pc-value tables are not loaded: each is recorded as a span of the input
// (Data), which the linker reads later at its offset.
//
// The records, their names and their lists live in the package's pools and
// stay where they are for the life of the Package: names are views and lists
// are spans of that storage, not containers of their own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Installed with the library: its headers reach each other relative to this
// file, so that a user's own headers of the same names cannot stand in for them.
#include "../base/pool.h"
#include "../obj/kinds.h"

namespace zuobj {

// Runs the object code core's start-up (the experiment list) once; later
// calls do nothing. Call it at program start before anything else.
void init();

// ---------------------------------------------------------------------------
// Errors

// An error as a value; the empty message means no error.
struct Error {
  std::string msg;

  Error() = default;
  Error(std::string_view m) : msg(m) {}
  Error(std::string m) : msg(std::move(m)) {}
  Error(const char* m) : msg(m) {}

  explicit operator bool() const { return !msg.empty(); }
  std::string String() const { return msg; }
  bool operator==(const Error& o) const { return msg == o.msg; }
  bool operator==(std::string_view m) const { return msg == m; }
};

inline constexpr std::string_view ErrUnexpectedEOF = "unexpected EOF";
inline constexpr std::string_view errCorruptArchive = "corrupt archive";
inline constexpr std::string_view errCorruptObject = "corrupt object file";
inline constexpr std::string_view errNotObject = "unrecognized object file format";

// ---------------------------------------------------------------------------
// The input

// A byte stream that reads from a current position and seeks like a file.
class Reader {
 public:
  enum Whence { SeekStart = 0, SeekCurrent = 1, SeekEnd = 2 };

  virtual ~Reader() = default;
  // Reads up to n bytes at the current position and returns how many were
  // read; 0 means the end of the input. On failure it sets err (the stream's
  // own text) and returns 0.
  virtual int64_t Read(uint8_t* p, int64_t n, Error& err) = 0;
  // Moves the position and returns the new absolute position; on failure it
  // sets err and returns -1.
  virtual int64_t Seek(int64_t off, Whence whence, Error& err) = 0;
};

// Reads a byte range held in memory; the bytes must outlive the reader.
class MemReader : public Reader {
 public:
  explicit MemReader(std::span<const uint8_t> b) : b_(b) {}
  int64_t Read(uint8_t* p, int64_t n, Error& err) override;
  int64_t Seek(int64_t off, Whence whence, Error& err) override;

 private:
  std::span<const uint8_t> b_;
  int64_t pos_ = 0;
};

// Reads an open file descriptor, which the caller owns and closes. name is
// used in the texts of read and seek failures ("read NAME: reason").
class FileReader : public Reader {
 public:
  FileReader(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  int64_t Read(uint8_t* p, int64_t n, Error& err) override;
  int64_t Seek(int64_t off, Whence whence, Error& err) override;

 private:
  int fd_;
  std::string name_;
};

// ---------------------------------------------------------------------------
// Records

// A symbol's identity; the key of every symbol table of the linker. The name
// is a view: whoever makes an identifier keeps its name alive.
struct SymID {
  std::string_view Name;
  int32_t Version = 0;  // 0 for a global symbol, else the defining object's number

  // The name, or "%s<%d>" of name and version when the version is not 0.
  std::string String() const;
  bool operator==(const SymID&) const = default;
};

// A symbol kind; the numbering is shared with the object-file writer.
struct SymKind {
  int32_t v = 0;

  constexpr SymKind() = default;
  constexpr SymKind(int32_t k) : v(k) {}
  constexpr operator int32_t() const { return v; }
  // The kind's name; "SymKind(%d)" outside the table (0 and 18 are empty).
  std::string String() const;
};

#define X(name, num) inline constexpr SymKind name{obj::name};
OBJ_SYM_KINDS(X)
#undef X

// A span of the input file. In an archive the offset counts from the start
// of the archive, not of the member.
struct Data {
  int64_t Offset = 0;
  int64_t Size = 0;
  bool operator==(const Data&) const = default;
};

struct Reloc {
  int32_t Offset = 0;  // of the patched field within the contents
  int32_t Size = 0;    // width of the patched field
  SymID Sym;           // target
  int32_t Add = 0;
  int32_t Type = 0;    // obj::RELOC_*; kept as read, a number outside the table too
  bool operator==(const Reloc&) const = default;
};

// A local-variable or parameter record of a function.
struct Var {
  std::string_view Name;  // the variable symbol's name; its version is dropped
  int32_t Kind = 0;       // 1 local variable, 2 parameter
  int32_t Offset = 0;
  SymID Type;
  bool operator==(const Var&) const = default;
};

struct FuncData {
  SymID Sym;           // empty name when the entry has no symbol
  int64_t Offset = 0;  // added to the symbol's address, or the value itself
  bool operator==(const FuncData&) const = default;
};

struct Func {
  int32_t Args = 0;
  int32_t Frame = 0;
  bool Leaf = false;
  bool NoSplit = false;
  std::span<const zuobj::Var> Var;
  Data PCSP;
  Data PCFile;
  Data PCLine;
  std::span<const zuobj::Data> PCData;  // by index; an unused index has size 0
  std::span<zuobj::FuncData> FuncData;
  // A pc-file value indexes this list. Functions with the same list (most
  // of a file's) share one copy, and each name is kept once per package.
  std::span<const std::string_view> File;

  // Equal fields and equal list contents.
  bool operator==(const Func& o) const;
};

struct Sym : SymID {
  SymKind Kind;
  bool DupOK = false;
  int32_t Size = 0;
  SymID Type;  // empty name when there is none
  zuobj::Data Data;
  std::span<zuobj::Reloc> Reloc;
  zuobj::Func* Func = nullptr;  // set for STEXT only
};

struct Package {
  std::string ImportPath;
  std::vector<std::string> Imports;  // in file order, duplicates kept
  std::vector<Sym*> Syms;            // in file order
  int32_t MaxVersion = 0;            // number of objects parsed
  // Hold the symbol records, apart from the names and lists they view, so
  // that walking the records reads memory in order.
  base::Pool records;
  base::Pool pool;
};

// ---------------------------------------------------------------------------
// Reading

struct ParseResult {
  std::unique_ptr<Package> pkg;  // null on error
  Error err;
};

// Reads an object file or an archive from r, positioned where the file
// begins. importPath qualifies the package placeholder in symbol names; the
// empty path stands for "\"\"".
ParseResult Parse(Reader& r, std::string_view importPath);

// The same, reading into pkg (a fresh Package) and handing each symbol
// record to each as soon as the record is complete, in file order, so that
// a caller can use the records while the rest is read. On error pkg keeps
// what was read; the caller decides what to do with it.
Error Parse(Reader& r, std::string_view importPath, Package& pkg, const std::function<void(Sym&)>& each);

// The escaped form of an import path as it appears in symbol names.
std::string importPathToPrefix(std::string_view s);

}  // namespace zuobj

template <>
struct std::hash<zuobj::SymID> {
  size_t operator()(const zuobj::SymID& id) const noexcept {
    return std::hash<std::string_view>()(id.Name) * 31 + size_t(uint32_t(id.Version));
  }
};

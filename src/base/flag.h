// Command-line flags with help texts: string flags, function flags and
// counting flags, parsed by the usual single/double-dash rules.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace base {

class FlagValue {
 public:
  virtual ~FlagValue() = default;
  virtual std::string String() const = 0;
  // Empty on success, else the error text.
  virtual std::string Set(const std::string& s) = 0;
  // A boolean flag takes no separate value ("-S", or "-S=3").
  virtual bool IsBoolFlag() const { return false; }
  // Placeholder shown in the flag list ("value", "string"; none for booleans).
  virtual const char* placeholder() const { return "value"; }
  virtual bool isString() const { return false; }
};

// Calls a function with the argument; String is "<arg>".
class FuncFlag : public FlagValue {
 public:
  explicit FuncFlag(std::function<void(const std::string&)> fn) : fn_(std::move(fn)) {}
  std::string String() const override { return "<arg>"; }
  std::string Set(const std::string& s) override {
    fn_(s);
    return "";
  }

 private:
  std::function<void(const std::string&)> fn_;
};

// A counter: "true" adds 1, "false" clears, a decimal sets.
class CountFlag : public FlagValue {
 public:
  explicit CountFlag(int* p) : p_(p) {}
  std::string String() const override;
  std::string Set(const std::string& s) override;
  bool IsBoolFlag() const override { return true; }
  const char* placeholder() const override { return ""; }

 private:
  int* p_;
};

class StringFlag : public FlagValue {
 public:
  explicit StringFlag(std::string* p) : p_(p) {}
  std::string String() const override { return *p_; }
  std::string Set(const std::string& s) override {
    *p_ = s;
    return "";
  }
  const char* placeholder() const override { return "string"; }
  bool isString() const override { return true; }

 private:
  std::string* p_;
};

class FlagSet {
 public:
  // prog: the program path as invoked, for "Usage of %s:".
  explicit FlagSet(std::string prog) : prog_(std::move(prog)) {}
  void Var(std::unique_ptr<FlagValue> v, const std::string& name, const std::string& usage);
  // Parses args (without the program name). On a bad command line prints the
  // message, the usage report and exits with status 2; so does "-h".
  // Returns the arguments left after the flags.
  std::vector<std::string> Parse(const std::vector<std::string>& args);
  // The flag list, sorted by name, on standard error.
  void PrintDefaults() const;
  std::string Defaults() const;

 private:
  struct Flag {
    std::string name, usage, defValue;
    std::unique_ptr<FlagValue> value;
  };
  [[noreturn]] void failf(const std::string& msg) const;
  Flag* find(const std::string& name);

  std::string prog_;
  std::vector<Flag> flags_;
};

}  // namespace base

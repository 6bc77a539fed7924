// Text forms of instructions, operands, registers and opcodes, as listings,
// traces and diagnostics show them. Architecture-neutral: a back end
// registers its register and opcode ranges once at start-up.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "obj/link.h"

namespace obj {

// Prints one register number of a registered range.
using RegPrinter = std::string (*)(int32_t);

// Registers the register numbers lo <= r < hi, printed by rconv.
void AddRegSpace(int32_t lo, int32_t hi, RegPrinter rconv);
// Registers the opcodes lo <= a < lo + names.size(); the names must live as
// long as the process.
void AddOpSpace(int32_t lo, std::span<const char* const> names);

// The generic opcode names, indexed by opcode (XXX to VARKILL).
extern const char* const Anames[A_ARCHSPECIFIC];

// One operand; p may be null (it supplies a resolved branch target).
std::string Dconv(const Prog* p, const Addr* a);
// The memory part of an operand, by its name class.
std::string Mconv(const Addr* a);
// A register number: "NONE" for 0, the registered printer, else "R???%d".
std::string Rconv(int32_t r);
// An opcode: the generic name, a registered name, else "A???%d".
std::string Aconv(int32_t a);
// A register mask, bits 0 to 15: "[R0,g]".
std::string regListConv(int32_t list);
// A signed offset: "" for 0, else "%+d".
std::string offConv(int64_t off);

}  // namespace obj

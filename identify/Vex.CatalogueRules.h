#pragma once
// The named looks inside a file that a row's "rule" field calls by name with its argument ("zip-entry
// word/", "pe dll"): the container and header checks a byte pattern cannot make. Internal to the catalogue.

#include "identify/Vex.Catalogue.h"
#include "identify/Vex.TextKinds.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vex::catalogue {

// A rule looks inside the file; it may replace the evidence of the row's patterns, and add detail.
using TRule = bool (*)(TProbe& Probe, std::string_view Argument, TIdentity& Identity);

// The rule of that name; null for none.
TRule RuleNamed(std::string_view Name);

// The evidence is the bytes at Offset, or the rule's own words.
void SetBytes(TIdentity& Identity, std::span<const std::uint8_t> Bytes, std::uint64_t Offset);
void SetRule(TIdentity& Identity, std::string Rule);

// The first block as text, where the file is left to the rows of text, or to those of unnamed bytes when it
// is UTF-16 without a byte-order mark; null otherwise.
const TTextView* TextOf(TProbe& Probe, const TIdentity& Identity);
// The identity rests on the text's words: the rule names the kind and the encoding.
void SetText(TIdentity& Identity, const TTextView& Text, std::string_view Why);
// Whether Program is one of the '|'-separated interpreters of List ("*": any).
bool ProgramOneOf(std::string_view List, std::string_view Program);

// Whether a second MPEG audio frame follows the first where it ends: frame sync alone is a dozen bits.
bool SecondMpegFrame(TProbe& Probe);

// The two rules the catalogue indexes beside their rows: a kind of text, and a script by its interpreter.
bool TextKindRule(TProbe& Probe, std::string_view Argument, TIdentity& Identity);
bool Shebang(TProbe& Probe, std::string_view Argument, TIdentity& Identity);

} // namespace vex::catalogue

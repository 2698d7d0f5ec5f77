#pragma once
// What a text file is, proved by its first block: the encoding and line ends it is written in, and the kind
// of text its first block validates as (a JSON prefix that parses, an XML root element and its namespace, a
// CSV table of one field count, a fixed opening line such as "BEGIN:VCALENDAR"). Nothing is guessed: a
// block no rule holds for is plain text. Programming languages are named only where a file names its own
// (an interpreter line, "<?php", an editor's mode line). Portable; every function takes untrusted bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vex {

enum class TTextEncoding : std::uint8_t {
  Utf8,
  Utf8Bom,
  Utf16LE,
  Utf16BE,
  Utf32LE,
  Utf32BE,
  // No byte-order mark, but every other byte of the block is zero and the rest is ASCII text.
  Utf16LENoBom,
  Utf16BENoBom,
};

enum class TLineEnds : std::uint8_t { None, LF, CRLF, CR, Mixed };

// The first block as text: LeadingBlockSize characters' worth of code units after the byte-order mark, as
// UTF-8. A character cut by the block's end is left out.
struct TDecodedText {
  TTextEncoding Encoding = TTextEncoding::Utf8;
  TLineEnds LineEnds = TLineEnds::None;
  std::string Utf8;
  bool Cut = false; // the file goes on past the block
};

// The first block of a file of Size bytes whose first bytes are Head, when it is text in one of the
// encodings above, holding no NUL and no control character but tab, line feed, carriage return, form feed
// and escape; nullopt otherwise.
std::optional<TDecodedText> DecodeTextBlock(std::span<const std::uint8_t> Head, std::uint64_t Size);

// "UTF-16 LE, CRLF", "UTF-8 with BOM, LF", "UTF-8, no line ends".
std::string DescribeText(const TDecodedText& Text);

enum class TTextKind : std::uint8_t {
  Plain,
  // Self-declared programs: an interpreter line, "<?php", an editor's mode line (Program says which).
  Script,
  Php,
  // Structured text, validated as far as the block reaches.
  Json,
  JsonLines,
  Xml,
  Svg,
  Xhtml,
  Rss,
  Atom,
  Plist,
  Kml,
  Gpx,
  Xslt,
  XmlSchema,
  Html,
  Csv,
  Tsv,
  Ini,
  Toml,
  // Fixed openings.
  RegistryExport,
  ICalendar,
  VCard,
  WebVtt,
  SubRip,
  Email,
  Mht,
  Mbox,
  Gedcom,
  StlAscii,
  Pbm,
  Pgm,
  Ppm,
  Latex,
  Diff,
  AnsibleVault,
};

struct TTextMatch {
  TTextKind Kind = TTextKind::Plain;
  // Why, as a person reads it after "Matched by its": "JSON object that parses", "script for python3".
  std::string Why;
  // For Script and Php: the interpreter an interpreter line runs ("python3.11") or the language a mode line
  // names ("python"); for Plain, a language a mode line names that no row of the catalogue stands for.
  std::string Program;
  bool ModeLine = false; // Program comes from an editor's mode line, not from an interpreter line
};

// The program an interpreter line ("#!/usr/bin/env -S python3 -u", without its line end) runs: "python3";
// nullopt when the line is none.
std::optional<std::string> InterpreterOf(std::string_view FirstLine);

// The kind of text the block proves.
TTextMatch RecogniseText(const TDecodedText& Text);

// The name the catalogue's row for the kind is known by ("json", "svg"); empty for Plain and Script, whose
// rows go by the program.
std::string_view TextKindName(TTextKind Kind);

// Both at once, as the catalogue asks for them: nothing decoded means no text.
struct TTextView {
  std::optional<TDecodedText> Decoded;
  TTextMatch Match;
};
TTextView AnalyseText(std::span<const std::uint8_t> Head, std::uint64_t Size);

// The same block encoded otherwise, for tests and samples: Utf8 text (ASCII for the encodings without a
// byte-order mark) as Encoding writes it, with its byte-order mark.
std::string EncodeText(std::string_view Utf8, TTextEncoding Encoding);

} // namespace vex

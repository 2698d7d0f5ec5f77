#include "identify/Vex.Catalogue.h"
#include "identify/Vex.Identify.h"
#include "identify/Vex.Files_test_util.h"
#include "identify/Vex.TextKinds.h"

#include <gtest/gtest.h>

namespace vex {
namespace {

using testing::TBytes;

TBytes Bytes(std::string_view Text) {
  return TBytes(Text.begin(), Text.end());
}

const TFormat* Row(std::wstring_view ShortName) {
  for (const auto* format : Catalogue())
    if (format->ShortName == ShortName) return format;
  ADD_FAILURE() << "no row " << plat::WideToUtf8(std::wstring(ShortName));
  return nullptr;
}

std::string ShortName(const TIdentity& Identity) {
  return Identity.Format != nullptr ? plat::WideToUtf8(std::wstring(Identity.Format->ShortName)) : "(none)";
}

// The answer for Text as a file of Size bytes (more than the text: the file goes on past it).
TIdentity Identify(std::string_view Text, std::uint64_t Size = 0) {
  const auto bytes = Bytes(Text);
  if (Size <= bytes.size()) return IdentifyBytes(bytes);
  TBytes head = bytes;
  const TReadAt readAt = [&](std::uint64_t Offset, std::span<std::uint8_t> Buffer) {
    std::size_t n = 0;
    for (; n < Buffer.size() && Offset + n < Size; ++n)
      Buffer[n] = Offset + n < bytes.size() ? bytes[static_cast<std::size_t>(Offset + n)] : ' ';
    return n;
  };
  return IdentifyHead(head, Size, readAt);
}

constexpr TTextEncoding kEncodings[] = {
    TTextEncoding::Utf8,    TTextEncoding::Utf8Bom, TTextEncoding::Utf16LE,      TTextEncoding::Utf16BE,
    TTextEncoding::Utf32LE, TTextEncoding::Utf32BE, TTextEncoding::Utf16LENoBom, TTextEncoding::Utf16BENoBom};
constexpr std::string_view kEncodingNames[] = {"UTF-8",
                                               "UTF-8 with BOM",
                                               "UTF-16 LE",
                                               "UTF-16 BE",
                                               "UTF-32 LE",
                                               "UTF-32 BE",
                                               "UTF-16 LE without BOM",
                                               "UTF-16 BE without BOM"};

// Every kind of text, by its catalogue row's own sample, in every encoding and with both line ends: the same
// row, the encoding and line ends in the detail and in the evidence. UTF-16 without a byte-order mark, whose
// zero bytes read as binary, is named all the same.
TEST(TextKinds, EveryKindInEveryEncoding) {
  static constexpr std::wstring_view kKinds[] = {
      L"txt",   L"json", L"jsonl", L"xml",  L"svg", L"xhtml", L"rss",  L"atom", L"plist", L"kml", L"gpx",
      L"xsl",   L"xsd",  L"html",  L"csv",  L"tsv", L"ini",   L"toml", L"reg",  L"ics",   L"vcf", L"vtt",
      L"srt",   L"eml",  L"mht",   L"mbox", L"ged", L"stl",   L"pbm",  L"pgm",  L"ppm",   L"tex", L"diff",
      L"vault", L"sh",   L"py",    L"pl",   L"rb",  L"js",    L"php",  L"awk",  L"tcl",   L"lua", L"script"};
  for (const auto kind : kKinds) {
    const auto* row = Row(kind);
    ASSERT_NE(row, nullptr);
    const auto sample = FormatSample(*row);
    std::string lf(sample.begin(), sample.end());
    // The same sample with the other line end.
    std::string crlf;
    for (const char c : lf)
      if (c != '\r') crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    lf.clear();
    for (const char c : crlf)
      if (c != '\r') lf += c;
    for (const auto& [text, ends] : {std::pair{lf, "LF"}, std::pair{crlf, "CRLF"}}) {
      for (std::size_t e = 0; e < std::size(kEncodings); ++e) {
        SCOPED_TRACE(plat::WideToUtf8(std::wstring(kind)) + ", " + std::string(kEncodingNames[e]) + ", " +
                     ends);
        const auto bytes = Bytes(EncodeText(text, kEncodings[e]));
        const auto identity = IdentifyBytes(bytes);
        EXPECT_EQ(ShortName(identity), plat::WideToUtf8(std::wstring(kind)));
        const auto detail = std::string(kEncodingNames[e]) + ", " + ends;
        EXPECT_EQ(identity.Detail, detail);
        EXPECT_TRUE(identity.Evidence.Rule.ends_with("(" + detail + ")")) << identity.Evidence.Rule;
        EXPECT_EQ(identity.FileType, TFileType::Text);
        EXPECT_TRUE(identity.Text);
        EXPECT_FALSE(identity.Certain());
      }
    }
  }
}

// Each kind's rule on cases beyond its sample: what it must name, and the look-alikes it must leave plain
// text.
TEST(TextKinds, NamedOnlyWhenTheRuleHolds) {
  struct TCase {
    std::string_view Text;
    std::string_view Short;
  };
  const std::string longString = "{\"key\": \"" + std::string(600, 'a');
  const TCase cases[] = {
      // JSON: a prefix that parses, not a brace.
      {"  [\n  {\"a\": \"\\u00e9\", \"b\": [[], {}], \"c\": -0.5E+2}\n]\n", "json"},
      {"{\"name\": \"Zo\xC3\xAB\"}", "json"},
      {"{ this is prose, not JSON }\n", "txt"},
      {"[1, 2, 3] is a list\n", "txt"},
      {"{\"a\": 1,}\n", "txt"},
      {"{\"a\": 01}\n", "txt"},
      {"{\"a\": \"cut here", "txt"}, // the file ends inside the string
      {"{\"a\": 1}\n{\"a\": 2}\n[3]\n", "jsonl"},
      {"{\"a\": 1}\n{\"a\": 2\n}\n", "txt"}, // a value over two lines is no JSON Lines
      {"{\"a\": 1} {\"a\": 2}\n", "txt"},
      // XML, its flavours and HTML.
      {"<?xml version=\"1.0\"?>\n<!-- c -->\n<!DOCTYPE note [ <!ENTITY a \"b\"> ]>\n<note "
       "x='1'>&a;<![CDATA[<]]></note>\n",
       "xml"},
      {"<?xml version=\"1.0\"?>\n<!-- the file ends in a comment", "txt"},
      {"<note>\n  <to>Tove</to>\n</note>\n", "xml"},
      {"<a><b></a>\n", "txt"},
      {"<b>bold</b> and more words\n", "txt"},
      {"<3 you\n", "txt"},
      {"ab/>\n", "txt"},
      {"<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\" width=\"1\"/>", "svg"},
      {"<svg xmlns=\"http://example.com/not-svg\"/>", "xml"},
      {"<feed><title>no namespace</title></feed>", "xml"},
      {"<rss version=\"2.0\">\n<channel>\n", "txt"}, // the file ends with the root open
      {"<html><head><meta charset=utf-8><title>x</title>", "html"},
      {"<!-- saved -->\n<!doctype html>\n<p>hi", "html"},
      {"<html lang=\"en\"><body></body></html>", "html"},
      {"<HTML>\n<HEAD>\n", "html"},
      {"<htmlx>\n", "txt"},
      // Tables: the same field count over three lines or more, quotes respected.
      {"a,b\n\"x\ny, z\",2\nc,\"d \"\"quoted\"\"\"\n", "csv"},
      {"a\tb\tc\n1\t2\t3\n4\t5\t6\n", "tsv"},
      {"\tPROGRAM BOO\n\tCALL FOO()\n\tEND\n", "txt"}, // indented with tabs
      {"  ,first\n  ,second\n  ,third\n", "txt"},      // a list of items each begun by a comma
      {"_\t 23602\ne\t 8036\na\t 4087\n", "tsv"},
      {"{ generated, do not edit }\n-1,\n0,\n1,\n", "txt"}, // a list whose lines end in commas
      {"one, two, three\n", "txt"},
      {"a, b\nc, d\n", "txt"},
      {"a,b\n1,2\n3\n", "txt"},
      {"a,b\n1,x\"y\n3,4\n", "txt"},
      // INI and TOML: sections and key lines agree.
      {"; comment\n[core]\nbare = true\nname = Ann Smith\n\n[user]\nemail=a@b\n", "ini"},
      {"[[bin]]\nname = \"x\"\npath = 'src/main.rs'\n", "toml"},
      {"title = \"x\"\n[owner]\ndob = 1979-05-27 07:32:00\nports = [\n  8000,\n  8001,\n]\n", "toml"},
      {"# generated\n[Desktop Entry]\nName[de]=Vim\nExec=vim %F\n", "ini"},
      {"[section]\njust words here\n", "txt"},
      {"[[s]\nk = \"v\"\n", "txt"}, // a table array's header without its second bracket
      {"key = value\nother = 2\n", "txt"},
      // Fixed openings.
      {"REGEDIT4\n\n[HKEY_CLASSES_ROOT\\.txt]\n", "reg"},
      {"Windows Registry Editor Version 5.00 or so\n", "txt"},
      {"BEGIN:VCALENDAR\nbroken line\n", "txt"},
      {"WEBVTT - Some title\n\n", "vtt"},
      {"WEBVTTX\n", "txt"},
      {"12\n01:02:03.456 --> 01:02:04.000 X1:0\n", "srt"},
      {"1\nnot a timing\n", "txt"},
      {"Received: from x by y; Mon, 1 Jan 2024 00:00:00 +0000\r\n\tfolded\r\nMessage-ID: "
       "<a@b>\r\n\r\nBody\r\n",
       "eml"},
      {"From: me\nTo: you\n\nnot an e-mail address in sight\n", "txt"},
      {"From: Saved by a browser\r\nMIME-Version: 1.0\r\nContent-Type: "
       "multipart/related;\r\n\ttype=\"text/html\"\r\n\r\n",
       "mht"},
      {"From MAILER-DAEMON Fri Jul  8 12:08:34 2011\nReturn-Path: <a@b>\n", "mbox"},
      {"From the start, this was a sentence.\nAnd another one.\n", "txt"},
      {"From here Mon Jan  1 00:00:00 2024\nno header\n", "txt"},
      {"0 HEAD\n1 SOUR x\n", "ged"},
      {"0 HEADS UP\n", "txt"},
      {"solid\nendsolid\n", "stl"},
      {"solid as a rock\nand more\n", "txt"},
      {"P1\n# comment\n3 1\n010\n", "pbm"},
      {"P2 is the second point\n", "txt"},
      {"P3\n2 1\n70000\n", "txt"}, // a maximum no picture has
      {"\\documentclass{article}\n\\begin{document}\n", "tex"},
      {"\\section{Not a document class}\n", "txt"},
      {"diff --git a/x b/x\nindex 1..2 100644\n--- a/x\n+++ b/x\n@@ -1,2 +1,3 @@\n a\n", "diff"},
      {"--- a\n+++ b\nno hunk\n", "txt"},
      {"Some words first\n--- a\n+++ b\n@@ -1 +1 @@\n", "txt"},
      {"$ANSIBLE_VAULT;1.2;AES256;prod\n3133\n", "vault"},
      {"$ANSIBLE_VAULT;9;x\n", "txt"},
      // Programs name themselves or stay text.
      {"#!/usr/bin/php8.2\n<?php echo 1;\n", "php"},
      {"#!/usr/bin/phpunit\n", "script"},
      {"# -*- mode: python; coding: utf-8 -*-\nx = 1\n", "py"},
      {"#!/bin/sh\n# -*- mode: perl -*-\n", "sh"},
      {"// vim: set ft=ruby:\nputs 1\n", "rb"},
      {"# -*- coding: utf-8 -*-\nprint(1)\n", "txt"},
      {"int main(void) { return 0; }\n", "txt"},
      {"#![allow(dead_code)]\nfn main() {}\n", "txt"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ShortName(Identify(c.Text)), c.Short) << c.Text;

  // JSON cut mid-string by the block's end is still JSON, where the file goes on; ending there, it is not.
  EXPECT_EQ(ShortName(Identify(longString, 100000)), "json");
  EXPECT_EQ(ShortName(Identify("{\"a\": \"cut here", 100000)), "json");
  EXPECT_EQ(ShortName(Identify("{\n", 100000)), "txt") << "a brace alone proves nothing";
  EXPECT_EQ(ShortName(Identify("<CONFIG>_POSTFIX\n----------------\n\nPostfix for ``<CONFIG>``.\n", 100000)),
            "txt")
      << "a tag in angle brackets heading prose, cut by the block: no element ends";
  EXPECT_EQ(ShortName(Identify("<root>\n  <item>one</item>\n  <item>two", 100000)), "xml");
  EXPECT_EQ(ShortName(Identify("<?xml version=\"1.0\"?>\n<!-- a comment the block cuts", 100000)), "xml");
  // A quoted field cut by the block's end leaves out that record, no more.
  EXPECT_EQ(ShortName(Identify("a,b\n1,2\n3,4\n5,\"" + std::string(600, 'x'), 100000)), "csv");
  // A mode line naming a language no row stands for is said, on plain text.
  const auto cpp = Identify("// -*- C++ -*-\nint x;\n");
  EXPECT_EQ(ShortName(cpp), "txt");
  EXPECT_EQ(cpp.Evidence.Rule, "mode line naming c++ (UTF-8, LF)");
  // A name from the file is shown cut to a reasonable length.
  const auto longRoot = Identify("<" + std::string(300, 'n') + "/>");
  EXPECT_EQ(ShortName(longRoot), "xml");
  EXPECT_EQ(longRoot.Evidence.Rule,
            "XML root element <" + std::string(64, 'n') + "\xE2\x80\xA6> (UTF-8, no line ends)");
}

TEST(TextKinds, TheEncodingAndLineEndsAreSaid) {
  struct TCase {
    std::string_view Bytes;
    std::string_view Detail;
  };
  const TCase cases[] = {
      {"a\r\nb\r\n", "UTF-8, CRLF"},
      {"a\nb\r\n", "UTF-8, mixed line ends"},
      {"a\rb\r", "UTF-8, CR"},
      {"one line", "UTF-8, no line ends"},
      {"\xEF\xBB\xBFZo\xC3\xAB\n", "UTF-8 with BOM, LF"},
      {std::string_view("\xFF\xFE"
                        "a\0\r\0\n\0",
                        8),
       "UTF-16 LE, CRLF"},
      {std::string_view("\xFE\xFF\0a\xD8\x3D\xDE\x00\0\n", 10), "UTF-16 BE, LF"}, // a surrogate pair
      {std::string_view("\0\0\xFE\xFF\0\0\0a", 8), "UTF-32 BE, no line ends"},
  };
  for (const auto& c : cases) {
    const auto identity = Identify(c.Bytes);
    EXPECT_EQ(ShortName(identity), "txt");
    EXPECT_EQ(identity.Detail, c.Detail);
    EXPECT_EQ(identity.Evidence.Rule, "the leading bytes are text (" + std::string(c.Detail) + ")");
  }
  const auto json = Identify(EncodeText("{\"a\": 1}\r\n", TTextEncoding::Utf16LE));
  EXPECT_EQ(DescribeEvidence(json.Evidence), L"JSON object that parses (UTF-16 LE, CRLF)");
  // A CR the block ends on may be half of a CRLF.
  const auto cut = DecodeTextBlock(Bytes("a\r\nb\r"), 100);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->LineEnds, TLineEnds::CRLF);
}

// What does not decode as the encoding claims stays as the signature table answers it: text (without an
// encoding) behind a byte-order mark, Unknown for zero bytes without one.
TEST(TextKinds, BlocksThatDoNotDecode) {
  struct TCase {
    std::string_view Bytes;
    std::string_view Short;
  };
  const TCase cases[] = {
      {std::string_view("\xFF\xFE\x00\xD8"
                        "a\0",
                        6),
       "txt"}, // an unpaired surrogate
      {std::string_view("\xFF\xFE"
                        "{\0\x01\0}\0",
                        8),
       "txt"},                                                     // a control character
      {"\xEF\xBB\xBF{\"a\": \xC0\xAF}", "txt"},                    // an overlong form
      {std::string_view("a\0b\0", 4), "Unknown"},                  // too short to be plainly UTF-16
      {std::string_view("{\0\"\0a\0\x80\0", 8), "Unknown"},        // not ASCII
      {std::string_view("{\0\"\0a\0\"\0:\0 \x01", 12), "Unknown"}, // not every other byte zero
  };
  for (const auto& c : cases) {
    const auto identity = Identify(c.Bytes);
    EXPECT_EQ(ShortName(identity), c.Short);
    EXPECT_TRUE(identity.Detail.empty());
  }
  // A character cut by the block's end is no fault when the file goes on, and one at the file's end is.
  std::string text(511, 'a');
  text += "\xC3";
  EXPECT_TRUE(DecodeTextBlock(Bytes(text + "\xA9"), 1000));
  EXPECT_FALSE(DecodeTextBlock(Bytes(text), text.size()));
  // UTF-16 reads as many characters as UTF-8 does: a block of 512 code units.
  const auto wide = DecodeTextBlock(Bytes(EncodeText(std::string(600, 'x'), TTextEncoding::Utf16LE)), 2000);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->Utf8.size(), LeadingBlockSize);
  EXPECT_TRUE(wide->Cut);
}

} // namespace
} // namespace vex

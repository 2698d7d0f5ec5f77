// Feeds arbitrary bytes to the text decoder and the recogniser of text kinds. Whatever the bytes, the decoded
// block is valid UTF-8 of text characters no longer than the block, and a block of ASCII text is the same
// kind, for the same reason and with the same line ends, in every encoding it can be written in.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "identify/Vex.Files.h"
#include "identify/Vex.TextKinds.h"

using namespace vex;

namespace {

void Require(bool Condition) {
  if (!Condition) std::abort();
}

std::span<const std::uint8_t> BytesOf(const std::string& Text) {
  return {reinterpret_cast<const std::uint8_t*>(Text.data()), Text.size()};
}

void RequireText(const TDecodedText& Text) {
  Require(Text.Utf8.size() <= 4 * LeadingBlockSize);
  // The decoder's own check says the UTF-8 it made is text: as UTF-8 without a mark it decodes to itself
  // (its first block, when the UTF-8 is longer than one).
  if (Text.Utf8.empty() || Text.Utf8.starts_with("\xEF\xBB\xBF")) return;
  const auto again = DecodeTextBlock(BytesOf(Text.Utf8), Text.Utf8.size());
  Require(again.has_value() && again->Encoding == TTextEncoding::Utf8);
  Require(Text.Utf8.size() > LeadingBlockSize ? Text.Utf8.starts_with(again->Utf8)
                                              : again->Utf8 == Text.Utf8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::span<const std::uint8_t> bytes(Data, Size);
  // The file ends where the bytes do, and the file goes on past them.
  const auto whole = AnalyseText(bytes, Size);
  const auto cut = AnalyseText(bytes, Size + 4096);
  for (const auto* view : {&whole, &cut}) {
    if (!view->Decoded) {
      Require(view->Match.Kind == TTextKind::Plain && view->Match.Why.empty());
      continue;
    }
    RequireText(*view->Decoded);
    Require(view->Match.Kind == TTextKind::Plain || !view->Match.Why.empty());
    Require(!DescribeText(*view->Decoded).empty());
  }
  if (!whole.Decoded || whole.Decoded->Cut) return 0;

  // ASCII text, whole: the same answer in every encoding.
  const std::string& text = whole.Decoded->Utf8;
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return 0;
  for (const auto encoding : {TTextEncoding::Utf8, TTextEncoding::Utf8Bom, TTextEncoding::Utf16LE,
                              TTextEncoding::Utf16BE, TTextEncoding::Utf32LE, TTextEncoding::Utf32BE,
                              TTextEncoding::Utf16LENoBom, TTextEncoding::Utf16BENoBom}) {
    const bool bomless = encoding == TTextEncoding::Utf16LENoBom || encoding == TTextEncoding::Utf16BENoBom;
    if (bomless && text.size() < 4) continue;
    const auto encoded = EncodeText(text, encoding);
    const auto view = AnalyseText(BytesOf(encoded), encoded.size());
    Require(view.Decoded.has_value());
    Require(view.Decoded->Encoding == encoding && view.Decoded->Utf8 == text);
    Require(view.Decoded->LineEnds == whole.Decoded->LineEnds);
    Require(view.Match.Kind == whole.Match.Kind && view.Match.Why == whole.Match.Why &&
            view.Match.Program == whole.Match.Program);
  }
  return 0;
}

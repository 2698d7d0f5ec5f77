#pragma once
// Whether a file's name is wrong for its content, and the name it should have. A name is called wrong only
// where Sigrove knows what the name claims and the content contradicts every claim: an extension no format
// lists claims nothing and gets no verdict, a family the name already fits gets none either, and programs
// that others look up by name are never renamed. Portable.

#include "identify/Vex.Catalogue.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vex {

// The extension of a name, without its dot, in the name's own case: what follows its last dot; empty when
// there is none or nothing follows the dot ("photo."). A name that is all extension (".png") has one.
std::wstring NameExtension(const std::filesystem::path& Path);

// Every format that lists Extension (without its dot, any case) among its usual extensions. Empty: the
// extension claims nothing.
std::vector<const TFormat*> ClaimedFormats(std::wstring_view Extension);

// How a name stands against what the content proves.
enum class TNameVerdict {
  Fits,          // a claimed format is the content's, a narrower one of its family, or a wider one
  ClaimsNothing, // no extension a format lists (".part", ".bak", ".1"), or content that proves nothing
  NoExtension,   // no extension, and the content is a format whose files carry one
  Contradicted,  // every claimed format is ruled out by the content
  NamedByName,   // a program or library that others find by its name: never renamed
};

// What a file's name says against what its content is.
struct TExtensionFix {
  TNameVerdict Verdict = TNameVerdict::ClaimsNothing;
  // A rename is proposed: the name contradicts the content, or has no extension where the content's format
  // has one.
  bool Needed = false;
  std::wstring Extension;       // the name's extension (NameExtension); empty when it has none
  std::filesystem::path Target; // when Needed: the same folder, the name with the content's extension
  // The content is text under a name that claims binary formats only.
  bool TextContent = false;
};

// The verdict on Path's name for the identified content, and the rename that mends it: the narrowest
// format the content proves, its first extension written in the case of the old one (PHOTO.PNG ->
// PHOTO.JPG).
TExtensionFix ExtensionFixOf(const std::filesystem::path& Path, const TIdentity& Identity);

// The content as a verdict's sentence names it: "JPEG" for a binary format, "text" for plain text, "an HTML
// document" for a kind of text.
std::wstring ContentPhrase(const TIdentity& Identity);

} // namespace vex

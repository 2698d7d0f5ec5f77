#include "cli/Cli.h"

#include "identify/Vex.Files.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <system_error>

namespace cli {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHelp =
    "Usage: sigrove-cli [options] PATH...\n"
    "Tells what each file is from its leading bytes, not from its name.\n"
    "\n"
    "  -r, --recursive  identify every file in the folders given, and in their folders\n"
    "      --json       write one JSON object per file (JSON Lines) instead of text\n"
    "  -                read paths from standard input, one per line\n"
    "      --           take every later argument as a path\n"
    "  -h, --help       show this help and exit\n"
    "      --version    show the version and exit\n"
    "\n"
    "Each file gives one line: short name, description and path, separated by tabs.\n"
    "A file that matches no signature shows \"Unknown\". With --json each line holds\n"
    "path, type, description, extension and extension_matches.\n"
    "\n"
    "Exit status: 0 every file identified, 1 some file unknown, 2 bad usage,\n"
    "3 some file could not be read (the reason is on standard error).\n";

bool IsAscii(const TNativeString& Arg, std::string_view Ascii) {
  return Arg.size() == Ascii.size() && std::equal(Arg.begin(), Arg.end(), Ascii.begin(), [](auto a, char b) {
           return a == static_cast<unsigned char>(b);
         });
}

// Text to show a person: UTF-8, with a Linux path's bytes kept as they are.
std::string Shown(const TNativeString& Path) {
  if constexpr (sizeof(Path[0]) == 1)
    return std::string(Path.begin(), Path.end());
  else
    return plat::WideToUtf8(std::wstring(Path.begin(), Path.end()));
}

std::wstring Wide(const TNativeString& Text) {
  if constexpr (sizeof(Text[0]) == 1)
    return plat::Utf8ToWide(std::string(Text.begin(), Text.end()));
  else
    return std::wstring(Text.begin(), Text.end());
}

struct TNames {
  std::string Short;
  std::string Description;
};

// The names in UTF-8, converted once rather than once per file.
const TNames& NamesOf(vex::TFileType FileType) {
  static const auto names = [] {
    std::vector<TNames> all;
    for (int i = 0; i < vex::FileTypeCount; ++i) {
      const auto type = static_cast<vex::TFileType>(i);
      all.push_back({plat::WideToUtf8(vex::FileTypeToString(type)),
                     plat::WideToUtf8(vex::FileTypeToDescription(type))});
    }
    return all;
  }();
  return names[static_cast<std::size_t>(FileType)];
}

std::wstring ExtensionOf(const fs::path& Path) {
  auto extension = Wide(Path.extension().native());
  if (!extension.empty() && extension.front() == L'.') extension.erase(0, 1);
  return extension;
}

std::string ReasonOf(const std::error_code& Error) {
  if (Error == std::errc::no_such_file_or_directory) return "The folder does not exist";
  if (Error == std::errc::permission_denied) return "Access is denied";
  if (Error == std::errc::not_a_directory) return "The path is not a folder";
  return Error.message();
}

class TRun {
public:
  TRun(TLineSource& Input, TTextSink& Out, TTextSink& Err) : FInput(Input), FOut(Out), FErr(Err) {}

  int Main(const std::vector<TNativeString>& Args) {
    struct TTarget {
      TNativeString Path;
      bool FromInput; // "-": the paths come from standard input
    };
    std::vector<TTarget> targets;
    targets.reserve(Args.size());
    bool optionsEnd = false;
    for (const auto& arg : Args) {
      if (optionsEnd || arg.empty() || arg[0] != '-') {
        targets.push_back({arg, false});
      } else if (IsAscii(arg, "-")) {
        targets.push_back({arg, true});
      } else if (IsAscii(arg, "--")) {
        optionsEnd = true;
      } else if (IsAscii(arg, "-r") || IsAscii(arg, "--recursive")) {
        FRecursive = true;
      } else if (IsAscii(arg, "--json")) {
        FJson = true;
      } else if (IsAscii(arg, "-h") || IsAscii(arg, "--help")) {
        FOut.Write(kHelp);
        FOut.Flush();
        return ExitIdentified;
      } else if (IsAscii(arg, "--version")) {
        FOut.Write("sigrove-cli " SIGROVE_VERSION "\n");
        FOut.Flush();
        return ExitIdentified;
      } else {
        return Usage("unknown option '" + Shown(arg) + "'");
      }
    }
    if (targets.empty()) return Usage("no path given");

    for (const auto& target : targets) {
      if (target.FromInput) {
        TNativeString line;
        while (FInput.ReadLine(line))
          if (!line.empty()) Visit(line);
      } else {
        Visit(target.Path);
      }
    }
    FOut.Flush();
    return FUnreadable ? ExitUnreadable : FUnknown ? ExitUnknown : ExitIdentified;
  }

private:
  TLineSource& FInput;
  TTextSink& FOut;
  TTextSink& FErr;
  bool FRecursive = false;
  bool FJson = false;
  bool FUnknown = false;
  bool FUnreadable = false;
  std::string FLine; // reused: one line per file adds up over many files

  int Usage(const std::string& Problem) {
    FErr.Write("sigrove-cli: " + Problem + "\nUsage: sigrove-cli [options] PATH...  (--help for more)\n");
    return ExitUsage;
  }

  void Fail(const TNativeString& Path, const std::string& Reason) {
    FUnreadable = true;
    // Keeps the order a person sees on a terminal where both streams meet.
    FOut.Flush();
    FErr.Write("sigrove-cli: " + Shown(Path) + ": " + Reason + "\n");
  }

  void Visit(const TNativeString& Path) {
    std::error_code error;
    if (FRecursive && fs::is_directory(fs::path(Path), error))
      Walk(fs::path(Path));
    else
      Identify(Path);
  }

  // Folders in name order, so that two runs over the same tree print the same lines.
  void Walk(const fs::path& Folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code error;
    for (fs::directory_iterator it(Folder, error), end; !error && it != end; it.increment(error))
      entries.push_back(*it);
    if (error) return Fail(Folder.native(), ReasonOf(error));
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().native() < b.path().native(); });
    for (const auto& entry : entries) {
      std::error_code ignored;
      // A link to a folder is not followed: it could lead back up the tree.
      if (entry.is_directory(ignored) && !entry.is_symlink(ignored))
        Walk(entry.path());
      else
        Identify(entry.path().native());
    }
  }

  void Identify(const TNativeString& Path) {
    vex::TFileType type;
    try {
      type = vex::DetectFileType(fs::path(Path));
    } catch (const vex::ENotRegularFile& e) {
      std::error_code error;
      const bool folder = !FRecursive && fs::is_directory(fs::path(Path), error);
      return Fail(Path,
                  plat::WideToUtf8(e.Message()) + (folder ? " (use -r to identify the files in it)" : ""));
    } catch (const plat::Exception& e) {
      return Fail(Path, plat::WideToUtf8(e.Message()));
    } catch (const std::exception& e) {
      return Fail(Path, e.what());
    }
    // The detector answers Text when nothing matched; to a person that is a file of unknown type.
    if (type == vex::TFileType::Text) type = vex::TFileType::Unknown;
    if (type == vex::TFileType::Unknown) FUnknown = true;
    const auto& [name, description] = NamesOf(type);
    if (FJson) {
      const auto extension = ExtensionOf(fs::path(Path));
      FOut.Write("{\"path\":" + JsonString(Shown(Path)) + ",\"type\":" + JsonString(name) +
                 ",\"description\":" + JsonString(description) +
                 ",\"extension\":" + JsonString(plat::WideToUtf8(extension)) + ",\"extension_matches\":" +
                 (ExtensionNamesType(extension, type) ? "true" : "false") + "}\n");
    } else {
      FLine.assign(name).append(1, '\t').append(description).append(1, '\t');
      if constexpr (sizeof(Path[0]) == 1)
        FLine.append(Path.begin(), Path.end());
      else
        FLine.append(Shown(Path));
      FLine += '\n';
      FOut.Write(FLine);
    }
  }
};

} // namespace

bool ExtensionNamesType(std::wstring_view Extension, vex::TFileType FileType) {
  using T = vex::TFileType;
  std::wstring lower(Extension);
  for (auto& c : lower)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  if (lower.empty() || FileType == T::Unknown || FileType == T::Text) return false;
  if (lower == vex::FileTypeToString(FileType)) return true;
  // The other names the same formats usually go by.
  struct TAlias {
    T Type;
    const wchar_t* Extension;
  };
  static constexpr TAlias kAliases[] = {
      {T::BMP, L"dib"},  {T::JPEG, L"jpg"}, {T::JPEG, L"jpe"}, {T::JPEG, L"jfif"}, {T::HEIC, L"heic"},
      {T::HEIC, L"hif"}, {T::TIFF, L"tif"}, {T::MP4, L"m4v"},  {T::MP4, L"m4a"},   {T::MKV, L"mka"},
      {T::MKV, L"mk3d"}, {T::MKV, L"webm"}, {T::MDI, L"mid"},  {T::MDI, L"midi"},  {T::OGG, L"oga"},
      {T::OGG, L"ogv"},  {T::OGG, L"opus"}, {T::SND, L"au"},   {T::M3U8, L"m3u"},  {T::EXE, L"dll"},
      {T::EXE, L"sys"},  {T::EXE, L"scr"},  {T::EXE, L"ocx"},  {T::EXE, L"cpl"},   {T::EXE, L"efi"},
      {T::MSI, L"msp"},  {T::MSI, L"mst"},  {T::GZip, L"gz"},  {T::GZip, L"tgz"},  {T::LZIP, L"lz"},
  };
  return std::any_of(std::begin(kAliases), std::end(kAliases),
                     [&](const TAlias& a) { return a.Type == FileType && lower == a.Extension; });
}

std::string JsonString(std::string_view Utf8) {
  const std::string valid = plat::WideToUtf8(plat::Utf8ToWide(Utf8));
  std::string out = "\"";
  for (const char c : valid) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (u < 0x20 || u == 0x7F) {
      static constexpr char kDigits[] = "0123456789abcdef";
      out += "\\u00";
      out += kDigits[u >> 4];
      out += kDigits[u & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

int RunCli(const std::vector<TNativeString>& Args, TLineSource& Input, TTextSink& Out, TTextSink& Err) {
  return TRun(Input, Out, Err).Main(Args);
}

} // namespace cli

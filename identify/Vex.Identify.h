#pragma once
// What a file is: the one way through identification that the window, sigrove-cli and the benches take. It
// reads the file once, within a bounded number of blocks, then asks each layer once, downwards: the
// signature table (DetectHead: the result line's answer and the family it leaves to the rest), the
// catalogue's rows (IdentifyByCatalogue: formats, containers, text kinds), and the PRONOM registry
// (RefineWithPronom: what the rows leave unnamed, and narrower formats inside a family). Portable.

#include "identify/Vex.Catalogue.h"

#include <cstdint>
#include <filesystem>
#include <span>

namespace vex {

// The file's answer. Reads a fixed, small number of blocks whatever the file's size; raises what
// TFileReader raises.
// Sharing says whom the file is shared with while it is read (sigrove-cli reads a file others write; the
// window, as DetectFileType does, lets others only read it). Stamped asks the file's stamp too (one more
// question to the system), for a rename to check.
TIdentity IdentifyFile(const std::filesystem::path& FileName, TPathKind Kind = TPathKind::Unchecked,
                       TSharing Sharing = TSharing::Everyone, bool Stamped = true);
// The same for the entry Name of an open folder (see TFileReader), FileName its whole path.
TIdentity IdentifyFile(std::intptr_t Folder, const std::filesystem::path::string_type& Name,
                       const std::filesystem::path& FileName, TPathKind Kind, bool Stamped = true);
// The same for a whole file already in memory.
TIdentity IdentifyBytes(std::span<const std::uint8_t> Bytes);
// The same for a file of Size bytes whose first bytes (Head: the whole file, or at least its first 4 KiB)
// were read already; ReadAt reads the few further blocks a container needs.
TIdentity IdentifyHead(std::span<const std::uint8_t> Head, std::uint64_t Size, const TReadAt& ReadAt);

} // namespace vex

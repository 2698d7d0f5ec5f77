#pragma once
// How the PRONOM registry's answer joins the catalogue's: the catalogue's rows carry the PUIDs of their
// formats, so the two speak of one format with one identity; PRONOM names what the rows leave unnamed and
// a narrower format inside a row's family (a DNG in a TIFF, a macro-enabled document in a Zip). Portable.

#include "identify/Vex.Catalogue.h"
#include "identify/Vex.Containers.h"

#include <span>
#include <string_view>

namespace vex {

// The PUIDs a catalogue row's format goes by in the registry (any of its versions); empty for a row the
// registry does not have.
std::span<const std::string_view> PuidsOfRow(const TFormat& Format);

// The registry's formats that no catalogue row goes by, as rows: short name from the usual extension,
// description from the registry's name and version. In registry order.
std::span<const TFormat* const> PronomFormats();
// Whether Format is one of the registry's own formats (PronomFormats), not a catalogue row.
bool IsRegistryFormat(const TFormat& Format);

// The row a PUID answers with: the catalogue's row that goes by it, else the registry's own; nullptr for
// an unknown PUID.
const TFormat* FormatOfPuid(std::string_view Puid);

// The PUID a row goes by (a catalogue row's first); empty for none.
std::string_view PuidOf(const TFormat& Format);

// Whether RefineWithPronom asks the registry (it does unless told otherwise): sigrove-bench measures
// the catalogue with and without it in one run.
void EnableRegistry(bool Enabled);

// Asks the registry about the file when the catalogue's answer leaves room (unnamed, or a row with narrower
// formats in the registry) and takes its answer as the rules above say; adds the PUID and version.
void RefineWithPronom(TProbe& Probe, TIdentity& Identity);

} // namespace vex

// Feeds arbitrary bytes to the component-stream reader. A stream is either refused with EReadError or
// read; what was read must write back and read again to the very same bytes.

#include <cstdint>
#include <cstdlib>

#include "platform/ComponentStreams_testutil.h"

using namespace plat;
using streamtest::TGadget;

namespace {

std::vector<std::uint8_t> Save(TGadget& G) {
  TMemoryStream S;
  TWriter(S).WriteRootComponent(G);
  return S.Bytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  TGadget G(nullptr);
  try {
    TMemoryStream S(std::vector<std::uint8_t>(Data, Data + Size));
    TReader(S).ReadRootComponent(G);
  } catch (const EReadError&) {
    return 0;
  }
  const std::vector<std::uint8_t> First = Save(G);
  TGadget Again(nullptr);
  TMemoryStream S(First);
  TReader(S).ReadRootComponent(Again);
  if (Save(Again) != First) std::abort();
  return 0;
}

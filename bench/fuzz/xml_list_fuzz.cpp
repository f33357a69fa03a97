// A list document read piece by piece must read as its whole tree reads: the same entries, the
// same rest of the root, refused exactly when the tree refuses it. Checked with a piece for
// every entry, so every place the reader cuts is tried.
#include "FuzzWorkspace.h"
#include "support/XmlListReadings.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvel;
  const std::string path = fuzz::FuzzWorkspace::Get().WriteInput("list.xml", data, size);
  const test::TListReading streamed = test::StreamedList(path, "ValidityData", 1);
  const test::TListReading whole = test::WholeList(path, "ValidityData");
  if (!(streamed == whole)) {
    std::fprintf(stderr, "pieces read %s, the tree %s\n", streamed.Read ? "it" : "nothing",
                 whole.Read ? "it" : "nothing");
    std::abort();
  }
  return 0;
}

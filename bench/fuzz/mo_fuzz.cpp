// Compiled message catalogues (.mo): the language files beside the program, which a person or
// an installer may have replaced by anything.
#include "FuzzInput.h"
#include "common/MoCatalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvel;
  TMoCatalogue catalogue;
  if (catalogue.LoadFromBytes(fuzz::AsText(data, size))) {
    catalogue.Find("");
    catalogue.Find("Cancel");
  }
  return 0;
}

// The catalogue's view of the window frame that shows an application. The interface layer's
// frame derives from it, so the catalogue can hold the link without knowing the toolkit.
#pragma once

namespace korvel {

class TAppFrameLink {
 public:
  virtual ~TAppFrameLink() = default;
};

}  // namespace korvel

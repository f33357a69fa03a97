// Sizes of files and file systems as people read them in messages.
#pragma once

#include <cstdint>
#include <string>

namespace korvel {

// bytes in decimal units: "512 bytes", "1.5 kB", "212 MB", "3.2 GB"; one decimal below ten
// units, none above, so that a message keeps a short, stable figure.
std::string ByteSizeText(std::uint64_t bytes);

}  // namespace korvel

#pragma once

#include "platform/errors.h"

#include <cstdint>

namespace quillo::pictures {

// A picture file that cannot be read or shown: damaged, of a kind the program cannot show, too
// large, or not a regular file. The message names the file and the reason.
class PictureError : public platform::PlatformError {
public:
    using PlatformError::PlatformError;
};

// The largest picture a decode may produce. A header can claim 65,500 x 65,500 pixels, so the
// output size is checked before anything is allocated; 200 megapixels is 800 MB in 32-bit colour.
inline constexpr std::int64_t kMaxPicturePixels = 200'000'000;

// The largest picture file the loader reads into memory: 1 GiB. The largest camera RAW files are
// a few hundred megabytes; a 16-bit TIFF at the pixel limit is beyond it, but such a file could not
// be shown within the pixel memory anyway. Larger files are refused by their size before any read.
inline constexpr std::int64_t kMaxPictureFileBytes = std::int64_t(1) << 30;

} // namespace quillo::pictures

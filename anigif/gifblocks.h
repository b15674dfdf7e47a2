#pragma once

#include <cstdint>

namespace quillo::gif {

// The bytes that open a GIF file's blocks, as the reader and the playback walk them.
inline constexpr std::uint8_t kExtensionIntroducer = 0x21;
inline constexpr std::uint8_t kImageSeparator = 0x2C;
inline constexpr std::uint8_t kTrailer = 0x3B;
inline constexpr std::uint8_t kGraphicControlLabel = 0xF9;
inline constexpr std::uint8_t kApplicationLabel = 0xFF;

} // namespace quillo::gif

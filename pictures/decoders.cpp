#include "pictures/decoders.h"

#include "pictures/format_bmp.h"
#include "pictures/format_gif.h"

namespace quillo::pictures {

Decoder decoderFor(Kind kind) {
    switch (kind) {
    case Kind::Bmp:
        return decodeBmp;
    case Kind::Gif:
        return decodeGif;
    case Kind::Unknown:
    case Kind::Jpeg: // the loader's own (see decoders.h)
    case Kind::Png:
    case Kind::WebP:
    case Kind::Tiff:
    case Kind::Heif:
    case Kind::Avif:
    case Kind::Jxl:
    case Kind::Raw:
        break;
    }
    return nullptr;
}

} // namespace quillo::pictures

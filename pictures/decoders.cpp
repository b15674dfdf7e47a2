/*
 * Maps each picture kind to the function that decodes it, as a plain pointer without any state, so
 * the caller has to check for null before calling it.
 */
#include "pictures/decoders.h"

#include "pictures/format_avif.h"
#include "pictures/format_bmp.h"
#include "pictures/format_gif.h"
#include "pictures/format_heif.h"
#include "pictures/format_jxl.h"
#include "pictures/format_png.h"
#include "pictures/format_qt.h"
#include "pictures/format_raw.h"
#include "pictures/format_webp.h"

namespace quillo::pictures {

Decoder decoderFor(Kind kind) {
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when a kind is added.
    switch (kind) {
    case Kind::Bmp:
        return decodeBmp;
    case Kind::Gif:
        return decodeGif;
    case Kind::Png:
        return decodePng;
    case Kind::WebP:
        return decodeWebp;
    case Kind::Tiff:
        return decodeTiff;
    case Kind::Heif:
        return decodeHeif;
    case Kind::Avif:
        return decodeAvif;
    case Kind::Jxl:
        return decodeJxl;
    case Kind::Raw:
        return decodeRaw;
    case Kind::Unknown:
    case Kind::Jpeg: // the loader's own (see decoders.h)
        break;
    }
    return nullptr;
}

} // namespace quillo::pictures

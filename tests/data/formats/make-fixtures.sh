#!/usr/bin/env bash
# Remakes the small pictures the format tests read, with each format's own encoder (ImageMagick
# only draws the source). Every picture shows four quadrants, red, green / blue, white, so that a
# turn or a mirror is visible in its corners. Run it here: bash make-fixtures.sh
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

convert -size 24x16 xc:red xc:lime +append \( -size 24x16 xc:blue xc:white +append \) -append \
  -define png:exclude-chunks=date,time PNG24:quadrants.png
convert -size 20x10 xc:yellow "$tmp/yellow.png"
convert -size 48x32 xc:yellow "$tmp/yellow-48.png"
python3 exif_block.py png 6 quadrants.png quadrants-exif-orientation-6.png
convert quadrants.png -quality 95 "$tmp/quadrants.jpg"
python3 exif_block.py jpeg 6 "$tmp/quadrants.jpg" "$tmp/quadrants-6.jpg"
python3 exif_block.py bare 6 - "$tmp/orientation-6.exif"
cp quadrants.png png-named-as.jpg

cwebp -quiet -lossless quadrants.png -o quadrants.webp
webpmux -set exif "$tmp/orientation-6.exif" quadrants.webp -o quadrants-exif-orientation-6.webp >/dev/null
img2webp -lossless quadrants.png "$tmp/yellow-48.png" -o animated-first-frame-quadrants.webp >/dev/null
# An animation whose first frame, 20 x 10 yellow, covers only part of its 48 x 32 canvas at (8, 6).
convert -size 20x10 xc:yellow PNG24:"$tmp/yellow-20.png"
cwebp -quiet -lossless "$tmp/yellow-20.png" -o "$tmp/yellow-20.webp"
webpmux -frame "$tmp/yellow-20.webp" +100+8+6 -frame quadrants.webp +100+0+0 -loop 0 \
  -o animated-first-frame-yellow-at-8-6.webp >/dev/null

convert quadrants.png -compress none quadrants.tif
cp quadrants.tif quadrants-orientation-6.tif
tiffset -s 274 6 quadrants-orientation-6.tif
convert "$tmp/yellow.png" -compress none "$tmp/yellow.tif"
tiffcp quadrants.tif "$tmp/yellow.tif" two-pages-first-quadrants.tif

heif-enc -q 90 -p chroma=444 quadrants.png -o quadrants.heic >/dev/null
# heif-enc has no say over the rotation; libheif's encoder writes it (irot/imir) from an orientation.
cat >"$tmp/heif_turned.c" <<'C'
#include <libheif/heif.h>
#include <string.h>
int main(int argc, char** argv) {
    struct heif_context* context = heif_context_alloc();
    struct heif_encoder* encoder;
    heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_encoder_set_parameter(encoder, "chroma", "444");
    struct heif_image* image;
    heif_image_create(48, 32, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, 48, 32, 8);
    int stride;
    uint8_t* pixels = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) {
            static const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
            memcpy(pixels + y * stride + x * 3, colours[(y >= 16) * 2 + (x >= 24)], 3);
        }
    struct heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = (enum heif_orientation)atoi(argv[2]);
    heif_context_encode_image(context, image, encoder, options, NULL);
    heif_context_write_to_file(context, argv[1]);
    return 0;
}
C
gcc -include stdlib.h "$tmp/heif_turned.c" -o "$tmp/heif_turned" $(pkg-config --cflags --libs libheif)
"$tmp/heif_turned" quadrants-rotated-90-cw.heic 6
heif-enc -q 90 -t 40 quadrants.png -o quadrants-with-40-thumbnail.heic >/dev/null

avifenc --min 10 --max 10 -y 444 quadrants.png quadrants.avif >/dev/null
avifenc --min 10 --max 10 -y 444 --irot 1 quadrants.png quadrants-irot-1.avif >/dev/null
avifenc --min 10 --max 10 -y 444 --irot 1 --imir 1 quadrants.png quadrants-irot-1-imir-1.avif >/dev/null

cjxl -q 95 quadrants.png quadrants.jxl 2>/dev/null
# A JPEG's EXIF orientation goes into the JPEG XL codestream.
cjxl "$tmp/quadrants-6.jpg" quadrants-orientation-6.jxl 2>/dev/null

convert quadrants.png -resize '40x30!' -quality 90 "$tmp/preview.jpg"
python3 make_dng.py jpeg-preview-orientation-6.dng 6 "jpeg:$tmp/preview.jpg"
python3 make_dng.py bitmap-preview.dng 1 bitmap:16x12
python3 make_dng.py tiny-preview-orientation-3.dng 3 bitmap:4x3
python3 make_dng.py no-preview.dng 1 none

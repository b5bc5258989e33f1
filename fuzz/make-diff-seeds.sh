#!/usr/bin/env bash
# Writes the seeds of the differential targets (fuzz/seeds/DiffPNG, DiffTIFF, DiffStb) with
# Pillow, ImageMagick, netpbm and libtiff's tools (KESTROVA_WITH_TOOLS=1 scripts/install-deps.sh),
# and copies a few files of clear licence from ../shared/corpus when it is there. Run from
# the repository's root; the seeds are committed, so this is needed only to make them again.
set -euo pipefail
out=fuzz/seeds
corpus=../shared/corpus
mkdir -p "$out/DiffPNG" "$out/DiffTIFF" "$out/DiffStb"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$out" "$work" <<'PY'
import sys
from PIL import Image
out, work = sys.argv[1], sys.argv[2]

def picture(w, h, mode="RGB"):
    im = Image.new("RGB", (w, h))
    im.putdata([((x * 37 + y * 11) % 256, (x * 7 ^ y * 13) % 256, (x * y + 90) % 256)
                for y in range(h) for x in range(w)])
    if mode == "RGBA":
        im = im.convert("RGBA")
        im.putalpha(Image.new("L", (w, h), 0).point(lambda v: v))
        a = Image.new("L", (w, h))
        a.putdata([(x * 29 + y * 3) % 256 for y in range(h) for x in range(w)])
        im.putalpha(a)
        return im
    return im.convert(mode) if mode != "RGB" else im

def grey16(w, h):
    values = [(x * 3001 + y * 977) % 65536 for y in range(h) for x in range(w)]
    return Image.frombytes("I;16", (w, h), b"".join(v.to_bytes(2, "little") for v in values))

base = picture(19, 13)
# PNG: every colour type, 16-bit samples, interlaced, a few filters; no gAMA chunk.
picture(19, 13, "L").save(f"{out}/DiffPNG/grey8.png")
picture(19, 13, "1").save(f"{out}/DiffPNG/grey1.png")
base.save(f"{out}/DiffPNG/rgb8.png")
base.save(f"{out}/DiffPNG/rgb8-interlaced.png", interlace=1)
picture(19, 13, "RGBA").save(f"{out}/DiffPNG/rgba8.png")
picture(19, 13, "LA").save(f"{out}/DiffPNG/greyalpha8.png")
base.quantize(16).save(f"{out}/DiffPNG/palette4.png", bits=4)
base.quantize(200).save(f"{out}/DiffPNG/palette8-trns.png", transparency=3)
grey16(19, 13).save(f"{out}/DiffPNG/grey16.png")

# Targa: every depth, plain and run-length, both row orders.
base.save(f"{out}/DiffStb/rgb24.tga")
base.save(f"{out}/DiffStb/rgb24-rle.tga", compression="tga_rle")
picture(19, 13, "RGBA").save(f"{out}/DiffStb/rgba32-rle.tga", compression="tga_rle")
picture(19, 13, "L").save(f"{out}/DiffStb/grey8-rle.tga", compression="tga_rle")
base.quantize(40).save(f"{out}/DiffStb/mapped8.tga")
base.quantize(40).save(f"{out}/DiffStb/mapped8-rle.tga", compression="tga_rle")
# 16-bit pixels (5-5-5) and a map of 16-bit entries, which Pillow does not write.
import struct
def tga(path, image_type, depth, pixels, map_entries=b"", map_bits=0, descriptor=0x20):
    count = len(map_entries) * 8 // map_bits if map_bits else 0
    header = struct.pack("<BBBHHBHHHHBB", 0, 1 if map_bits else 0, image_type, 0, count, map_bits, 0, 0, 19, 13,
                         depth, descriptor)
    open(path, "wb").write(header + map_entries + pixels)
words = [((x * 3) % 32) << 10 | ((y * 5) % 32) << 5 | (x + y) % 32 for y in range(13) for x in range(19)]
tga(f"{out}/DiffStb/rgb16.tga", 2, 16, b"".join(struct.pack("<H", w) for w in words))
runs = b"".join(bytes([0x80 | 18]) + struct.pack("<H", words[y * 19]) for y in range(13))
tga(f"{out}/DiffStb/rgb15-rle.tga", 10, 15, runs, descriptor=0)
tga(f"{out}/DiffStb/mapped8-map16.tga", 1, 8, bytes((x * y) % 32 for y in range(13) for x in range(19)),
    b"".join(struct.pack("<H", (i * 997) & 0x7FFF) for i in range(32)), 16)

# Portable maps, binary.
picture(19, 13, "L").save(f"{out}/DiffStb/grey.pgm")
base.save(f"{out}/DiffStb/rgb.ppm")

# TIFF through Pillow: grey, palette, RGB, RGBA, CMYK, bilevel, in several compressions.
for name, mode, compression in [
    ("grey8-lzw", "L", "tiff_lzw"), ("grey8-packbits", "L", "packbits"), ("rgb8-deflate", "RGB", "tiff_deflate"),
    ("rgb8-none", "RGB", None), ("rgba8-lzw", "RGBA", "tiff_lzw"), ("cmyk8-none", "CMYK", None),
    ("palette8-lzw", "P", "tiff_lzw"), ("bilevel-g3", "1", "group3"), ("bilevel-g4", "1", "group4"),
    ("bilevel-ccittrle", "1", "tiff_ccitt"), ("rgb8-jpeg", "RGB", "jpeg"), ("grey16-none", "I;16", None)]:
    im = picture(19, 13, mode if mode not in ("P", "I;16") else "RGB")
    if mode == "P":
        im = im.quantize(30)
    if mode == "I;16":
        im = grey16(19, 13)
    kwargs = {"compression": compression} if compression else {}
    im.save(f"{out}/DiffTIFF/{name}.tif", **kwargs)
from PIL import ImageCms
lab = ImageCms.buildTransformFromOpenProfiles(ImageCms.createProfile("sRGB"), ImageCms.createProfile("LAB"), "RGB", "LAB")
ImageCms.applyTransform(base, lab).save(f"{out}/DiffTIFF/lab8-none.tif")
base.save(f"{work}/rgb.tif")
picture(19, 13, "L").save(f"{work}/grey.tif")
PY

# Uncompressed YCbCr, full and subsampled 2 x 2, which no tool here writes.
/usr/bin/python3 - "$out/DiffTIFF" <<'PY'
import struct, sys

def tiff(path, w, h, data, sub):
    entries = sorted([(256, 3, 1, w), (257, 3, 1, h), (258, 3, 3, None), (259, 3, 1, 1), (262, 3, 1, 6),
                      (273, 4, 1, None), (277, 3, 1, 3), (278, 3, 1, h), (279, 4, 1, len(data)), (284, 3, 1, 1),
                      (530, 3, 2, sub[0] | sub[1] << 16)])
    first = 8
    bits = first + 2 + len(entries) * 12 + 4
    out = bytearray(b"II*\0" + struct.pack("<I", first) + struct.pack("<H", len(entries)))
    for tag, kind, count, value in entries:
        value = {258: bits, 273: bits + 6}.get(tag, value)
        out += struct.pack("<HHIHH" if kind == 3 and count == 1 else "<HHII", tag, kind, count, value,
                           *([0] if kind == 3 and count == 1 else []))
    out += struct.pack("<I", 0) + struct.pack("<HHH", 8, 8, 8) + bytes(data)
    open(path, "wb").write(out)

w, h = 8, 4
tiff(f"{sys.argv[1]}/ycbcr444-none.tif", w, h, bytes(
    (x * 29 + y * 7) % 256 if c == 0 else (128 + x * 9 - y * 5) % 256 if c == 1 else (100 + y * 31 + x) % 256
    for y in range(h) for x in range(w) for c in range(3)), (1, 1))
blocks = bytearray()
for by in range(0, h, 2):
    for bx in range(0, w, 2):
        blocks += bytes(((bx + dx) * 29 + (by + dy) * 7) % 256 for dy in range(2) for dx in range(2))
        blocks += bytes([(128 + bx * 9) % 256, (100 + by * 31) % 256])
tiff(f"{sys.argv[1]}/ycbcr422-none.tif", w, h, bytes(blocks), (2, 2))
PY

# TIFF through libtiff's tools: tiles, separate planes, predictors, two-dimensional fax,
# fill order 2, big-endian, subsampled YCbCr in JPEG.
tiffcp -c lzw:2 "$work/rgb.tif" "$out/DiffTIFF/rgb8-lzw-predictor.tif"
tiffcp -c zip -t -w 16 -l 16 "$work/rgb.tif" "$out/DiffTIFF/rgb8-zip-tiled.tif"
tiffcp -c packbits -p separate "$work/rgb.tif" "$out/DiffTIFF/rgb8-packbits-planar.tif"
tiffcp -B -c none "$work/rgb.tif" "$out/DiffTIFF/rgb8-bigendian.tif"
tiffcp -c jpeg "$work/rgb.tif" "$out/DiffTIFF/ycbcr-jpeg.tif"
/usr/bin/convert "$work/grey.tif" -threshold 50% -compress fax "$out/DiffTIFF/bilevel-g3-im.tif"
tiffcp -c g3:2d:fill -f lsb2msb "$out/DiffTIFF/bilevel-g3-im.tif" "$out/DiffTIFF/bilevel-g3-2d-lsb.tif"
/usr/bin/convert "$work/rgb.tif" -depth 16 -compress zip "$out/DiffTIFF/rgb16-zip-im.tif"
/usr/bin/convert "$work/grey.tif" -depth 4 -compress none "$out/DiffTIFF/grey4-im.tif"

# PNG, Targa and maps through ImageMagick and netpbm.
/usr/bin/convert "$work/rgb.tif" -depth 16 -define png:exclude-chunks=gAMA,cHRM,sRGB "$out/DiffPNG/rgb16-im.png"
/usr/bin/convert "$work/rgb.tif" -type Palette -colors 4 -define png:exclude-chunks=gAMA,cHRM,sRGB \
  PNG8:"$out/DiffPNG/palette2-im.png"
/usr/bin/convert "$work/rgb.tif" -flip -define tga:image-origin=BottomLeft "$out/DiffStb/rgb24-im.tga"
tifftopnm "$work/rgb.tif" 2>/dev/null | pnmtopnm 2>/dev/null > "$out/DiffStb/rgb-netpbm.ppm" || \
  tifftopnm "$work/rgb.tif" > "$out/DiffStb/rgb-netpbm.ppm"

# A few files of the shared corpus whose licence allows copying (MIT-CMU, Apache-2.0,
# libtiff, ImageMagick's, PngSuite's).
if [ -d "$corpus" ]; then
  for f in basn0g02.png basn3p01.png basi4a16.png basn6a16.png; do cp "$corpus/png/$f" "$out/DiffPNG/"; done
  for f in pil_cross_scan_line.tga pil_1x1_l_bl_rle.tga pil_200x32_p_bl_rle.tga pil_rgba16.tga im_input.tga; do
    cp "$corpus/tga/$f" "$out/DiffStb/"
  done
  for f in im_input_p5.pgm lt_minisblack-1c-8b.pgm; do cp "$corpus/pnm/$f" "$out/DiffStb/"; done
  for f in ci_ccitt_t4_1d_fill.tiff ci_ccitt_t6.tiff pil_16bit.MM.deflate.tif ci_TestJpegTiles.tiff; do
    cp "$corpus/tiff/$f" "$out/DiffTIFF/"
  done
fi

#pragma once
// The messages of the image units, in one table. Texts with %s are filled through Format.
namespace kestrova::GraphicStrings {

// Readers (raised as EInvalidGraphic).
inline constexpr const char* gesInvalidImage = "Cannot load image. Invalid or unexpected %s image format.";
inline constexpr const char* gesInvalidColorFormat = "Invalid color format in %s file.";
inline constexpr const char* gesStreamReadError = "Stream read error in %s file.";
inline constexpr const char* gesUnsupportedFeature = "Cannot load image. %s not supported for %s files.";
inline constexpr const char* gesInvalidCRC = "Cannot load image. CRC error found in %s file.";
inline constexpr const char* gesCompression = "Cannot load image. Compression error found in %s file.";
inline constexpr const char* gesExtraCompressedData = "Cannot load image. Extra compressed data found in %s file.";
inline constexpr const char* gesCompressedDataEndsEarly = "Cannot load image. Compressed data in %s file ends early.";
inline constexpr const char* gesInvalidPalette = "Cannot load image. Palette in %s file is invalid.";
inline constexpr const char* gesUnknownCriticalChunk = "Cannot load PNG image. Unexpected but critical chunk detected.";
inline constexpr const char* gesCompressionScheme = "The compression scheme is";
inline constexpr const char* gesOldStyleJPEG = "Old-style JPEG compression is";
inline constexpr const char* gesSampleBits = "%d-bit samples are";
inline constexpr const char* gesFloatingPointSamples = "Floating-point samples are";
// Sizes a reader refuses before allocating anything.
inline constexpr const char* gesImageTooLarge = "Cannot load image. The %s image is too large (%d x %d pixels).";

// A reader that keeps a picture whose file ended before the picture did says so once, as a
// warning through the message-box hook (caption gesWarning).
inline constexpr const char* gesFileEndsEarly = "%s file ends early; the rest of the picture is blank.";

// Deflate decoder (raised as EGraphicCompression).
inline constexpr const char* gesLZ77Error = "LZ77 decompression error.";

// JPEG strips and tiles of TIFF files (raised as EGraphicCompression, libjpeg's own errors as
// EInvalidGraphic); the end-of-input text is a warning shown in a message box.
inline constexpr const char* gesJPEGError = "JPEG error #%d: %s";
inline constexpr const char* gesJPEGBogusTables = "Bogus JPEG tables field.";
inline constexpr const char* gesJPEGStripSize = "Improper JPEG strip/tile size.";
inline constexpr const char* gesJPEGComponentCount = "Improper JPEG component count.";
inline constexpr const char* gesJPEGDataPrecision = "Improper JPEG data precision.";
inline constexpr const char* gesJPEGSamplingFactors = "Improper JPEG sampling factors.";
inline constexpr const char* gesJPEGFractionalLine = "Fractional JPEG scanline unsupported.";
inline constexpr const char* gesJPEGEndOfInput = "JPEG decompression error. Unexpected end of input.";
inline constexpr const char* gesWarning = "Warning";

// LZW strips of TIFF files: a damaged strip keeps what was decoded and warns (caption
// "Warning") with one of the first three texts; the pre-6.0 bit order is refused.
inline constexpr const char* gesLZWCodePastTable = "LZW decompression error. A code refers past the end of the table.";
inline constexpr const char* gesLZWTableOverflow = "LZW decompression error. The code table overflows.";
inline constexpr const char* gesLZWEndOfInput = "LZW decompression error. Unexpected end of input.";
inline constexpr const char* gesLZWOldStyle =
    "Cannot load image. Old-style LZW data (written before TIFF 6.0) is not supported.";

// Paint Shop Pro layers, a warning shown in a message box.
inline constexpr const char* gesPSPBlendModes =
    "Some layers of this %s image use blend modes other than Normal; they are shown as Normal.";

// Targa, SGI and portable map files.
inline constexpr const char* gesTargaTooLarge =
    "Cannot save image. A Targa file holds at most 65535 x 65535 pixels, not %d x %d.";

// Format registry.
inline constexpr const char* gesRegistration = "Attempt to register %s twice.";

// Progress stage texts.
inline constexpr const char* gesPreparing = "Preparing...";
inline constexpr const char* gesLoadingData = "Loading data...";
inline constexpr const char* gesTransfering = "Transfering...";
inline constexpr const char* gesUpsampling = "Upsampling...";

// Colour manager (raised as EColorConversionError).
inline constexpr const char* gesInvalidSampleDepth = "Color depth is invalid. Bits per sample must be 1, 2, 4, 8 or 16.";
inline constexpr const char* gesInvalidPixelDepth = "Sample count per pixel does not correspond to the given color scheme.";
inline constexpr const char* gesIndexedNotSupported = "Conversion between indexed and non-indexed pixel formats is not supported.";
inline constexpr const char* gesConversionUnsupported = "Color conversion failed. Could not find a proper method.";
inline constexpr const char* gesInvalidSubSampling = "Subsampling value is invalid. Allowed are 1, 2 and 4.";
inline constexpr const char* gesVerticalSubSamplingError = "Vertical subsampling value must be <= horizontal subsampling value.";

}  // namespace kestrova::GraphicStrings

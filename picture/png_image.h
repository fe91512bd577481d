// png_image.h - RGB and RGBA images to and from PNG files (libpng).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct RgbImage {
    int width = 0, height = 0;
    int channels = 3;                   // 3: RGB; 4: RGBA, alpha not premultiplied
    std::vector<unsigned char> pixels;  // rows top to bottom
};

// How hard the encoder works: finlines-shot's files (libpng's default
// compression), or libpng's fast setting, the same pixels in files about
// twice the size for about a fifth of the encoding time.
enum PngCompression { PNG_SMALL, PNG_FAST };

// Why an encoding stopped: errno as the file was written (0 when the file
// took every byte) and libpng's own message ("Write Error" when the file
// refused its bytes, which only errno explains).
struct PngFault {
    int error = 0;
    std::string message;
};

// Returns false and fills `error` when the file cannot be written or read.
bool writePng(const std::string& path, const RgbImage& image, std::string* error);
// The PNG into an open file, which stays open. `error` gets errno's reason
// when there is one, else libpng's.
bool writePngStream(FILE* file, const RgbImage& image, std::string* error);
// The same with the compression chosen and the reason in its two parts.
bool encodePng(FILE* file, const RgbImage& image, PngCompression compression, PngFault* fault);
// Reads as RGB whatever the file holds.
bool readPng(const std::string& path, RgbImage* image, std::string* error);
// Whether the PNG in `file` is width x height and decodes to its end: every
// row, every chunk's checksum, the closing chunk (a file cut short is not
// whole). One row in memory at a time.
bool pngDecodesWhole(FILE* file, int width, int height);

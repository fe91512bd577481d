// png_image.cpp - see png_image.h.
#include "tools/common/png_image.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// Moves 8-bit RGB images between memory and PNG files with libpng's simplified interface, where a
// zeroed png_image carries version, size, format and error text; the row stride of 0 means tightly
// packed rows, so pixels must hold width * height * 3 bytes when writing.
bool writePng(const std::string& path, const RgbImage& image, std::string* error) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = (png_uint_32)image.width;
    png.height = (png_uint_32)image.height;
    png.format = PNG_FORMAT_RGB;
    const int ok = png_image_write_to_stdio(&png, file, 0, image.pixels.data(), 0, nullptr);
    // Buffered bytes may be written only on closing, so a failed close fails the whole write.
    const int closed = std::fclose(file) == 0;
    if (!ok || !closed) {
        *error = path + ": " + (ok ? std::string(std::strerror(errno)) : std::string(png.message));
        return false;
    }
    return true;
}

bool readPng(const std::string& path, RgbImage* image, std::string* error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        *error = path + ": " + png.message;
        return false;
    }
    // Set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on it: 4 x 2 pixels need 24 bytes.
    png.format = PNG_FORMAT_RGB;
    image->width = (int)png.width;
    image->height = (int)png.height;
    image->pixels.assign(PNG_IMAGE_SIZE(png), 0);
    if (!png_image_finish_read(&png, nullptr, image->pixels.data(), 0, nullptr)) {
        *error = path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

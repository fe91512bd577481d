// png_image.cpp - see png_image.h.
#include "picture/png_image.h"

#include <png.h>

#include "picture/safe_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

bool writePngStream(FILE* file, const RgbImage& image, std::string* error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = (png_uint_32)image.width;
    png.height = (png_uint_32)image.height;
    png.format = image.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    errno = 0;
    if (!png_image_write_to_stdio(&png, file, 0, image.pixels.data(), 0, nullptr)) {
        // libpng says only "Write Error" when the file system refuses.
        *error = errno != 0 ? std::strerror(errno) : png.message;
        return false;
    }
    return true;
}

bool writePng(const std::string& path, const RgbImage& image, std::string* error) {
    SafeOutput out;
    if (!beginOutput(path, &out, error)) return false;
    std::string why;
    if (!writePngStream(out.file, image, &why)) {
        abandonOutput(&out);
        *error = path + ": " + why;
        return false;
    }
    return finishOutput(&out, error);
}

bool readPng(const std::string& path, RgbImage* image, std::string* error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        *error = path + ": " + png.message;
        return false;
    }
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

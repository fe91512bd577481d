// png_image.cpp - see png_image.h.
#include "picture/png_image.h"

#include <png.h>

#include "picture/safe_output.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

// The pixels must be packed, width * height * channels bytes, since the row stride passed is 0.
// Success is told by the return value alone, as errno may be left set by a call that worked.
bool encodePng(FILE* file, const RgbImage& image, PngCompression compression, PngFault* fault) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = (png_uint_32)image.width;
    png.height = (png_uint_32)image.height;
    png.format = image.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    png.flags = compression == PNG_FAST ? PNG_IMAGE_FLAG_FAST : 0;
    // Cleared first, so that an older failure's errno is not taken for this one's.
    errno = 0;
    const int ok = png_image_write_to_stdio(&png, file, 0, image.pixels.data(), 0, nullptr);
    fault->error = errno;
    fault->message = ok ? "" : png.message;
    return ok != 0;
}

bool writePngStream(FILE* file, const RgbImage& image, std::string* error) {
    PngFault fault;
    if (encodePng(file, image, PNG_SMALL, &fault)) return true;
    // libpng says only "Write Error" when the file system refuses.
    *error = fault.error != 0 ? std::strerror(fault.error) : fault.message;
    return false;
}

bool writePng(const std::string& path, const RgbImage& image, std::string* error) {
    SafeOutput out;
    if (!beginOutput(path, &out, error)) return false;
    std::string why;
    if (!writePngStream(out.file, image, &why)) {
        // Removes the temporary, so that a failed encoding leaves the target untouched.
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
    // The size follows from the format chosen above: 10 x 4 pixels in RGB take 10 * 4 * 3 = 120
    // bytes. With no background given, libpng composes transparent pixels onto these zeros, that
    // is, onto black.
    image->pixels.assign(PNG_IMAGE_SIZE(png), 0);
    if (!png_image_finish_read(&png, nullptr, image->pixels.data(), 0, nullptr)) {
        *error = path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

namespace {
void quietWarning(png_structp, png_const_charp) {}
// libpng's error handler must not return; the 1 is what setjmp then gives in pngDecodesWhole.
[[noreturn]] void jumpOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
}  // namespace

bool pngDecodesWhole(FILE* file, int width, int height) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpOnError, quietWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    std::vector<unsigned char> row;
    // Volatile, because a plain local changed after setjmp has no certain value after the jump.
    volatile bool whole = false;
    // An error in any call below comes back here with 1, skipping the block with `whole` still
    // false.
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        const png_uint_32 rows = png_get_image_height(png, info);
        if (png_get_image_width(png, info) == (png_uint_32)width && rows == (png_uint_32)height) {
            // An interlaced file takes 7 passes over the rows, any other 1.
            const int passes = png_set_interlace_handling(png);
            png_read_update_info(png, info);
            row.resize(png_get_rowbytes(png, info));
            for (int pass = 0; pass < passes; pass++)
                for (png_uint_32 y = 0; y < rows; y++) png_read_row(png, row.data(), nullptr);
            png_read_end(png, nullptr);
            whole = true;
        }
    }
    // Reached after success, a wrong size and an error alike; `file` stays open for the caller.
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return whole;
}

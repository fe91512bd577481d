// png_image.h - RGB images to and from PNG files (libpng).
#pragma once

#include <string>
#include <vector>

struct RgbImage {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;  // RGB, rows top to bottom
};

// Returns false and fills `error` when the file cannot be written or read.
bool writePng(const std::string& path, const RgbImage& image, std::string* error);
bool readPng(const std::string& path, RgbImage* image, std::string* error);

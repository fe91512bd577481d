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

// Returns false and fills `error` when the file cannot be written or read.
bool writePng(const std::string& path, const RgbImage& image, std::string* error);
// The PNG into an open file, which stays open. `error` gets libpng's reason.
bool writePngStream(FILE* file, const RgbImage& image, std::string* error);
// Reads as RGB whatever the file holds.
bool readPng(const std::string& path, RgbImage* image, std::string* error);

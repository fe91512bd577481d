// temp_folder.h - a private folder per test program for the model files the
// tests write, so parallel runs never read each other's files.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

inline const std::string& tempFolder() {
    static std::string folder = [] {
        std::string pattern = ::testing::TempDir() + "finlines-unit-XXXXXX";
        if (!mkdtemp(&pattern[0])) std::abort();
        return pattern;
    }();
    return folder;
}

// Removes the folder once every test of the program has run.
class TempFolderCleanup : public ::testing::Environment {
public:
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(tempFolder(), ignored);
    }
};
inline ::testing::Environment* const tempFolderCleanup =
    ::testing::AddGlobalTestEnvironment(new TempFolderCleanup);

// Writes `content` byte for byte (binary, so CR LF stays as written) and
// returns the file's path.
inline std::string writeText(const std::string& name, const std::string& content) {
    const std::string path = tempFolder() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return path;
}

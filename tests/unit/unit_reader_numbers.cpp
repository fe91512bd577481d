// test_reader_numbers.cpp - the model reader must read every coordinate
// exactly as strtof does, whichever way the number is written: it takes a
// shortcut for plain decimals, and this compares it with strtof itself on
// many numbers through the real reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mesh/model_store.h"
#include "tests/support/scratch_folder.h"

namespace {

constexpr int SLOT = 3;  // no load scale: positions are the numbers read

// What the reader must do with one vertex line: up to three numbers as
// strtof reads them, stopping at the first that is not one; coordinates
// not read stay as the slot held them (zero here).
void expectedVertex(const std::string& line, float xyz[3]) {
    xyz[0] = xyz[1] = xyz[2] = 0.0f;
    const char* at = line.c_str();
    for (int i = 0; i < 3; i++) {
        char* end;
        const float v = std::strtof(at, &end);
        if (end == at) break;
        xyz[i] = v;
        at = end;
    }
}

std::string randomNumber(std::mt19937* random) {
    auto pick = [&](int n) { return (int)((*random)() % (unsigned)n); };
    static const char* const odd[] = {"16777217", "16777219", "33554434", "-16777217", "0.5000000298023224",
                                      "1.00000005960464477539", "3.4028235e38", "1.17549435e-38", "1e-45",
                                      "7.006e-46", "0x1.8p3", "-0X10", "1e", "1e+", "1.5f", "1,5", ".", "-", "+.5",
                                      "5.", "-0", "-0.0e0", "000000000000000000000012.5", "1e0005", "  2.5",
                                      "\t-7", "9007199254740993", "123456789012345", "1234567890123456",
                                      "0.000000000000000000001", "4.2e-22", "4.2e22", "4.2e23", "1E10", "2e-3x",
                                      // Their nearest double lies exactly halfway between two
                                      // floats, though they do not: rounding twice goes wrong.
                                      "5.43199572712183e-02", "0.889092355966568", "-0.465226873755455",
                                      "7.32289049665269e-06", "3.33783091832629e-7"};
    if (pick(8) == 0) return odd[pick(sizeof odd / sizeof odd[0])];
    std::string s;
    const int sign = pick(4);
    if (sign == 1) s += '-';
    if (sign == 2) s += '+';
    const int whole = pick(9), fraction = pick(12);
    for (int i = 0; i < whole; i++) s += (char)('0' + pick(10));
    if (fraction > 0 || pick(4) == 0) s += '.';
    for (int i = 0; i < fraction; i++) s += (char)('0' + pick(10));
    if (whole + fraction == 0) s += '0';
    if (pick(3) == 0) {
        s += pick(2) ? 'e' : 'E';
        if (pick(2)) s += pick(2) ? '-' : '+';
        s += std::to_string(pick(30));
    }
    return s;
}

TEST(ReaderNumbers, ReadsEveryCoordinateAsStrtofDoes) {
    std::mt19937 random(20240611);
    constexpr int VERTICES = 60000;
    std::vector<std::string> lines;
    while ((int)lines.size() < VERTICES) {
        std::string line = randomNumber(&random) + " " + randomNumber(&random) + (random() % 2 ? "\t" : " ") +
                           randomNumber(&random);
        if (random() % 5 == 0) line += " trailing text";
        float xyz[3];
        expectedVertex(line, xyz);
        // The reader refuses files with non-finite values; keep to the rest.
        if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1]) || !std::isfinite(xyz[2])) continue;
        if (line.size() > 98) continue;
        lines.push_back(line);
    }
    std::string text = std::to_string(VERTICES) + "\n";
    for (const std::string& line : lines) text += line + "\n";
    const std::string path = writeBytes(programFolder().file("numbers.dat"), text + "1\n0 1 2\n");

    std::memset(models[SLOT].vertices, 0, sizeof models[SLOT].vertices);
    char why[256] = "";
    const int loaded = readModel(path.c_str(), SLOT, 0, why, sizeof why);
    ASSERT_TRUE(loaded) << why;

    int mismatches = 0;
    for (int k = 0; k < VERTICES && mismatches < 10; k++) {
        float xyz[3];
        expectedVertex(lines[k], xyz);
        const float* got = &models[SLOT].vertices[k].x;
        for (int i = 0; i < 3; i++) {
            // Bit for bit: -0 and 0 differ, as they may in a normal.
            if (std::memcmp(&got[i], &xyz[i], sizeof(float)) != 0) {
                ADD_FAILURE() << "line '" << lines[k] << "' coordinate " << i << ": read " << got[i]
                              << ", strtof gives " << xyz[i];
                mismatches++;
            }
        }
    }
}

}  // namespace

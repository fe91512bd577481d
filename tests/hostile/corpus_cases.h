// corpus_cases.h - what the loader must do with each file of corpus/.
//
// A file is either loaded (its counts, and for the small ones its vertices
// and indices as the format's rules read them) or refused with one reason,
// which may depend on the slot because of the slot scale (x36, x300, x300,
// none). Every file in corpus/ has exactly one entry here.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

struct CorpusCase {
    const char* file;
    // The reason readModel gives, per slot 0..3, as a regular expression
    // over the whole text; "" means the file loads in that slot.
    const char* reason[4];
    // When loaded: counts, and the vertices in file units (before the slot
    // scale) and the indices, when the case lists them.
    int vertices, triangles;
    std::vector<float> xyz;
    std::vector<int> indices;
};

#define ALL(r) {r, r, r, r}
#define LOADS {"", "", "", ""}

// clang-format off
inline const std::vector<CorpusCase>& corpusCases() {
    static const std::vector<float> T = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    static const std::vector<CorpusCase> cases = {
        {"empty.dat", ALL("line 1: the vertex count is missing or not a number"), 0, 0, {}, {}},
        {"only_count.dat", ALL("the file ends after 0 of 3 vertices"), 0, 0, {}, {}},
        {"only_zero_count.dat", ALL("line 2: the triangle count is missing or not a number"), 0, 0, {}, {}},
        {"empty_model.dat", LOADS, 0, 0, {}, {}},
        {"vertex_count_above_capacity.dat", ALL("line 1: vertex count 70001 is outside 0 to 70000"), 0, 0, {}, {}},
        {"vertex_count_negative.dat", ALL("line 1: vertex count -1 is outside 0 to 70000"), 0, 0, {}, {}},
        // The number shown is the reader's saturated value, not the file's.
        {"vertex_count_huge.dat", ALL("line 1: vertex count [0-9]+ is outside 0 to 70000"), 0, 0, {}, {}},
        {"vertex_count_not_number.dat", ALL("line 1: the vertex count is missing or not a number"), 0, 0, {}, {}},
        {"vertex_count_nan.dat", ALL("line 1: the vertex count is missing or not a number"), 0, 0, {}, {}},
        {"triangle_count_above_capacity.dat", ALL("line 5: triangle count 140001 is outside 0 to 140000"), 0, 0, {}, {}},
        {"triangle_count_negative.dat", ALL("line 5: triangle count -1 is outside 0 to 140000"), 0, 0, {}, {}},
        {"triangle_count_not_number.dat", ALL("line 5: the triangle count is missing or not a number"), 0, 0, {}, {}},
        {"triangle_count_missing.dat", ALL("line 5: the triangle count is missing or not a number"), 0, 0, {}, {}},
        {"ends_in_vertices.dat", ALL("the file ends after 2 of 4 vertices"), 0, 0, {}, {}},
        {"ends_in_triangles.dat", ALL("the file ends in triangle 2 of 2"), 0, 0, {}, {}},
        {"index_above_range.dat", ALL("line 6: triangle 1 of 1: vertex index 3, but the file has 3 vertices \\(counted from 0\\)"), 0, 0, {}, {}},
        {"index_negative.dat", ALL("line 6: triangle 1 of 1: vertex index -1, but the file has 3 vertices \\(counted from 0\\)"), 0, 0, {}, {}},
        {"index_huge.dat", ALL("line 6: triangle 1 of 1: vertex index [0-9]+, but the file has 3 vertices \\(counted from 0\\)"), 0, 0, {}, {}},
        {"index_not_number.dat", ALL("line 6: triangle 1 of 1: a vertex index is not a number"), 0, 0, {}, {}},
        {"index_in_empty_model.dat", ALL("line 3: triangle 1 of 1: vertex index 0, but the file has 0 vertices \\(counted from 0\\)"), 0, 0, {}, {}},
        {"nan_coordinate.dat", ALL("line 3: vertex coordinate is not a finite number"), 0, 0, {}, {}},
        {"infinite_coordinate.dat", ALL("line 4: vertex coordinate is not a finite number"), 0, 0, {}, {}},
        {"negative_infinite_coordinate.dat", ALL("line 2: vertex coordinate is not a finite number"), 0, 0, {}, {}},
        // 1e39 is beyond float already; 1e38 only after a slot scale; 5e36
        // survives x36 but not x300.
        {"overflowing_coordinate.dat", ALL("line 3: vertex coordinate is not a finite number"), 0, 0, {}, {}},
        {"huge_coordinate.dat", {"line 3: vertex coordinate is not a finite number",
                                 "line 3: vertex coordinate is not a finite number",
                                 "line 3: vertex coordinate is not a finite number", ""},
         3, 1, {0, 0, 0, 1e38f, 0, 0, 0, 1, 0}, {0, 1, 2}},
        {"large_coordinate.dat", {"", "line 3: vertex coordinate is not a finite number",
                                  "line 3: vertex coordinate is not a finite number", ""},
         3, 1, {0, 0, 0, 5e36f, 0, 0, 0, 5e36f, 0}, {0, 1, 2}},
        {"long_vertex_line.dat", ALL("line 3: line longer than 98 characters"), 0, 0, {}, {}},
        {"long_count_line.dat", ALL("line 1: line longer than 98 characters"), 0, 0, {}, {}},
        // Trailing blanks count; the last line needs no line end to be too long.
        {"count_line_of_spaces.dat", ALL("line 1: line longer than 98 characters"), 0, 0, {}, {}},
        {"long_line_without_line_end.dat", ALL("line 4: line longer than 98 characters"), 0, 0, {}, {}},
        // A NUL ends the line's text: "1" is all vertex 1 says, so its y and z
        // keep the slot's earlier values (0 in a fresh slot).
        {"nul_in_vertex.dat", LOADS, 3, 1, T, {0, 1, 2}},
        {"nul_in_triangles.dat", ALL("line 6: triangle 1 of 1: a vertex index is not a number"), 0, 0, {}, {}},
        {"nul_before_count.dat", ALL("line 1: the vertex count is missing or not a number"), 0, 0, {}, {}},
        {"binary.dat", ALL("line 1: the vertex count is missing or not a number"), 0, 0, {}, {}},
        {"crlf.dat", LOADS, 3, 1, T, {0, 1, 2}},
        {"mixed_line_ends.dat", LOADS, 3, 1, T, {0, 1, 2}},
        // Bare carriage returns end no line: the whole file is line 1.
        {"cr_only.dat", ALL("the file ends after 0 of 3 vertices"), 0, 0, {}, {}},
        // The blank line is vertex 1; "0 1 0" then starts the token part with
        // a triangle count of 0.
        {"blank_line_in_vertices.dat", LOADS, 3, 0, {0, 0, 0, 0, 0, 0, 1, 0, 0}, {}},
        {"missing_coordinates.dat", LOADS, 3, 1, T, {0, 1, 2}},
        {"trailing_text.dat", LOADS, 3, 1, T, {0, 1, 2}},
        {"one_token_per_line.dat", LOADS, 3, 1, T, {0, 1, 2}},
        {"degenerate.dat", LOADS, 3, 2, T, {0, 0, 1, 0, 1, 2}},
    };
    return cases;
}
// clang-format on

#undef ALL
#undef LOADS

// Files too big or too odd to keep in corpus/, made by each test in a
// scratch folder (makeHostileFile in hostile_support.h). Every slot refuses
// them, without reading the bulk of a big one and without blocking.
enum MadeKind {
    MADE_SPARSE,     // `head`, NUL bytes up to offset `size`, then `tail`; no disk space
    MADE_FIFO,       // a FIFO that nobody writes to
    MADE_LINK,       // a symbolic link to `target` ("fifo": a FIFO made beside it)
    MADE_ZERO_NODE,  // a device node of the zero device (needs root: skipped otherwise)
};

struct MadeCase {
    const char* name;
    MadeKind kind;
    const char* head;
    long long size;
    const char* tail;
    const char* target;
    // The reason, as a regular expression; nullptr means refused as a file
    // that cannot be opened ("failed to open input file <path>").
    const char* reason;
};

constexpr long long GIB = 1LL << 30;
constexpr const char* MADE_TOO_LONG_AT_1 = "line 1: line longer than 98 characters";

// clang-format off
inline const std::vector<MadeCase>& madeCases() {
    static const std::vector<MadeCase> cases = {
        {"sparse_3gib_without_a_line_end", MADE_SPARSE, "", 3 * GIB, "", nullptr, MADE_TOO_LONG_AT_1},
        // The line's length as a 32-bit count is 5: "3" and four NULs.
        {"sparse_first_line_of_4gib_and_5", MADE_SPARSE, "3", 4 * GIB + 5, "\n0 0 0\n1 0 0\n0 1 0\n1\n0 1 2\n",
         nullptr, MADE_TOO_LONG_AT_1},
        // Past 2^31 characters a signed count turns negative.
        {"sparse_vertex_line_of_2gib_and_98", MADE_SPARSE, "3\n0 0 0\n", 8 + 2 * GIB + 98,
         "\n0 1 0\n1\n0 1 2\n", nullptr, "line 3: line longer than 98 characters"},
        {"sparse_token_part_of_3gib", MADE_SPARSE, "3\n0 0 0\n1 0 0\n0 1 0\n", 3 * GIB, "", nullptr,
         "line 5: the triangle count is missing or not a number"},
        {"fifo", MADE_FIFO, "", 0, "", nullptr, nullptr},
        {"link_to_a_fifo", MADE_LINK, "", 0, "", "fifo", nullptr},
        {"link_to_dev_zero", MADE_LINK, "", 0, "", "/dev/zero", nullptr},
        {"link_to_dev_null", MADE_LINK, "", 0, "", "/dev/null", nullptr},
        {"zero_device_node", MADE_ZERO_NODE, "", 0, "", nullptr, nullptr},
    };
    return cases;
}
// clang-format on

inline std::string madeCaseName(const ::testing::TestParamInfo<MadeCase>& info) { return info.param.name; }

// A test name for a corpus case: the file name without its extension, with
// every character gtest does not allow in names made an underscore.
inline std::string caseName(const ::testing::TestParamInfo<CorpusCase>& info) {
    std::string name = info.param.file;
    name = name.substr(0, name.find('.'));
    for (char& ch : name)
        if (!std::isalnum((unsigned char)ch)) ch = '_';
    return name;
}

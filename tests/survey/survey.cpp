// survey.cpp - the axes the importer chooses for real meshes from Debian
// packages, against the axes they were labelled with by looking
// (labels.tsv). The meshes are fetched by tools/survey/fetch.sh into a
// cache outside the repository; without them the test is skipped.
//
// A mesh is upright when the chosen up is its labelled up. It is seen from
// a good side when it is upright and, for a "front" mesh (people, heads,
// statues), the chosen front is its front; for a "side" mesh (long animals
// and vehicles), the chosen front is a horizontal axis across its front.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "import/choose_axes.h"
#include "import/import.h"

namespace {

// The numbers reached on each part of the survey; the test fails below them.
struct Reached {
    const char* survey;
    int upright, goodSide;
};
const Reached REACHED[] = {{"first", 36, 20}, {"added", 21, 18}};

struct Label {
    std::string file, package, up, front, view, survey;
};

std::vector<Label> readLabels() {
    std::vector<Label> labels;
    std::ifstream in(FINLINES_SOURCE_DIR "/tests/survey/labels.tsv");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Label l;
        std::getline(fields, l.file, '\t');
        std::getline(fields, l.package, '\t');
        std::getline(fields, l.up, '\t');
        std::getline(fields, l.front, '\t');
        std::getline(fields, l.view, '\t');
        std::getline(fields, l.survey, '\t');
        labels.push_back(l);
    }
    return labels;
}

// The cache folder fetch.sh filled, or "" with its complaint in `why`.
std::string fetchMeshes(std::string* why) {
    const std::string command = "sh " FINLINES_SOURCE_DIR "/tools/survey/fetch.sh 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "";
    std::string out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    const int status = pclose(pipe);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    if (status != 0) {
        *why = out;
        return "";
    }
    return out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
}

bool upMatches(const Label& l, int up) {
    if (l.up.compare(0, 2, "+-") == 0) return parseAxis(l.up.c_str() + 2) / 2 == up / 2;
    return parseAxis(l.up.c_str()) == up;
}

TEST(Survey, RealMeshesStandUprightAndShowAGoodSide) {
    const std::vector<Label> labels = readLabels();
    ASSERT_GE(labels.size(), 30u) << "tests/survey/labels.tsv";
    std::string why;
    const std::string cache = fetchMeshes(&why);
    if (cache.empty()) GTEST_SKIP() << "the survey's meshes cannot be fetched: " << why;

    struct Count {
        int meshes = 0, upright = 0, withFront = 0, goodSide = 0;
    } counts[2];
    std::string table;
    for (const Label& l : labels) {
        SCOPED_TRACE(l.file);
        const std::string path = cache + "/" + l.package + "/" + l.file;
        TriMesh mesh;
        ReadNotes notes;
        ASSERT_TRUE(readSceneGuarded(path.c_str(), ImportLimits(), &mesh, &notes, &why)) << path << ": " << why;
        std::string scores;
        for (int axis = 0; axis < 6; axis++) {
            char score[32];
            std::snprintf(score, sizeof score, " %s:%.2f", axisName(axis), restingScore(mesh, axis));
            scores += score;
        }
        {
            char m[64];
            std::snprintf(m, sizeof m, " | mirror x:%.2f y:%.2f z:%.2f", mirrorMismatch(mesh, 0), mirrorMismatch(mesh, 1),
                          mirrorMismatch(mesh, 2));
            scores += m;
            const Bounds box = meshBounds(mesh);
            std::snprintf(m, sizeof m, " | box %.2f %.2f %.2f", box.high.x - box.low.x, box.high.y - box.low.y,
                          box.high.z - box.low.z);
            scores += m;
        }
        if (const char* dump = std::getenv("FINLINES_SURVEY_DUMP")) {
            const Axis trueUp = parseAxis(l.up.c_str() + (l.up.compare(0, 2, "+-") == 0 ? 2 : 0));
            const Axis front = parseAxis(l.front.c_str());
            const SideViews v = sideViews(inFrame(mesh, trueUp));
            FILE* f = std::fopen(dump, "a");
            std::fprintf(f, "%s\t%s\t%s\t%s\t%s", l.file.c_str(), l.up.c_str(), l.view.c_str(), l.survey.c_str(),
                         front.given() ? axisName(toFrame(trueUp, front)) : "-");
            for (int k = 0; k < 4; k++) std::fprintf(f, "\t%.4f\t%d", v.depth[k], v.seen[k]);
            std::fprintf(f, "\n");
            std::fclose(f);
        }
        PrepareOptions o;
        o.chooseFor = path.c_str();
        o.decimate = true;
        PrepareReport done;
        ASSERT_TRUE(prepareMesh(&mesh, o, &done, &why)) << path << ": " << why;

        const bool isUp = upMatches(l, done.up);
        const bool scored = l.front != "none" && l.front != "?";
        bool good = false;
        if (scored && isUp) {
            const int front = parseAxis(l.front.c_str()), trueUp = parseAxis(l.up.c_str());
            good = l.view == "front" ? done.front == front
                                     : done.front / 2 != front / 2 && done.front / 2 != trueUp / 2;
        }
        Count& n = counts[l.survey == REACHED[0].survey ? 0 : 1];
        n.meshes++;
        n.upright += isUp;
        n.withFront += scored;
        n.goodSide += good;
        char row[512];
        std::snprintf(row, sizeof row, "  %-28s up %-3s front %-4s %-5s | chose up %-2s front %-2s | %s%s  %s |%s\n",
                      l.file.substr(l.file.rfind('/') + 1).c_str(), l.up.c_str(), l.front.c_str(), l.view.c_str(),
                      axisName(done.up), axisName(done.front), isUp ? "upright" : "LYING",
                      scored ? (good ? ", good side" : ", BAD SIDE") : "", done.rule.c_str(), scores.c_str());
        table += row;
    }
    std::printf("%s", table.c_str());
    for (int i = 0; i < 2; i++) {
        std::printf("%s: %d of %d upright, %d of %d with a front seen from a good side\n", REACHED[i].survey,
                    counts[i].upright, counts[i].meshes, counts[i].goodSide, counts[i].withFront);
        EXPECT_GE(counts[i].upright, REACHED[i].upright) << REACHED[i].survey;
        EXPECT_GE(counts[i].goodSide, REACHED[i].goodSide) << REACHED[i].survey;
    }
    std::printf("all: %d of %zu upright, %d of %d with a front seen from a good side\n",
                counts[0].upright + counts[1].upright, labels.size(), counts[0].goodSide + counts[1].goodSide,
                counts[0].withFront + counts[1].withFront);
}

}  // namespace

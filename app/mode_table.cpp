// mode_table.cpp - display modes and menu entries.
#include "app/mode_table.h"

#include <strings.h>

#include <cstdio>

#include "core/viewer_state.h"
#include "compose/compositions.h"
#include "render/passes.h"

// Holds the display modes in one constant table and derives from it the lookups by value and
// label, the help text and the pop-up menu. The menu is assembled at compile time from the table,
// its own mode order and the model slots, so its labels are the table's own strings.
constexpr DisplayMode displayModes[DISPLAY_MODE_COUNT] = {
    {0, "Object (second layer)", displayMode0},
    {1, "Object (first layer)", displayMode1},
    {2, "Object as wireframe", displayMode2},
    {3, "Object as wirefilled", displayMode3},
    {6, "Silhouettes", displayMode6},
    {7, "Ridges", displayMode7},
    {8, "Valleys", displayMode8},
    {9, "Sil and Ridges", displayMode9},
    {10, "Sil, Ridges and Valley", displayMode10},
    {11, "Intersect", displayMode11, true},
    {12, "Valley and Intersect", displayMode12},
};

const DisplayMode* findDisplayMode(int value) {
    // A search, not an index: the values skip 4 and 5, so value 6 sits at index 4.
    for (const DisplayMode& mode : displayModes)
        if (mode.value == value) return &mode;
    return nullptr;
}

const DisplayMode* findDisplayModeLabelled(const char* label) {
    for (const DisplayMode& mode : displayModes)
        if (strcasecmp(mode.label, label) == 0) return &mode;
    return nullptr;
}

std::string displayModeLines(int indent) {
    std::string text;
    for (const DisplayMode& mode : displayModes) {
        char line[128];
        // The empty string padded to `indent` makes the margin: indent 2 and mode 9 give "   9
        // Sil and Ridges". A line over 127 characters would be cut and lose its newline.
        std::snprintf(line, sizeof line, "%*s%2d  %s\n", indent, "", mode.value, mode.label);
        text += line;
    }
    return text;
}

namespace {

// The menu order of the modes.
constexpr int MENU_MODE_ORDER[DISPLAY_MODE_COUNT] = {1, 0, 2, 3, 6, 7, 8, 11, 9, 10, 12};

// Wraps the array because a function cannot return a bare one.
struct Menu {
    MenuEntry entries[MENU_ENTRY_COUNT];
};

// Usable in constant expressions, which findDisplayMode is not.
constexpr const char* modeLabel(int value) {
    for (const DisplayMode& mode : displayModes)
        if (mode.value == value) return mode.label;
    return nullptr;
}

constexpr bool everyMenuModeInTheTable() {
    for (int value : MENU_MODE_ORDER)
        if (!modeLabel(value)) return false;
    return true;
}
// Without this a mistyped value would enter the menu with a null label.
static_assert(everyMenuModeInTheTable(), "a mode of the menu is missing from displayModes");

constexpr Menu buildMenu() {
    // n must end at MENU_ENTRY_COUNT: one entry too many fails to compile, one too few leaves a
    // null label with value 0.
    Menu menu{};
    int n = 0;
    for (int value : MENU_MODE_ORDER) menu.entries[n++] = {modeLabel(value), value};
    menu.entries[n++] = {"Toggle Object+Sil / Sil", MENU_TOGGLE_OBJECT};
    menu.entries[n++] = {"Toggle Charcoal Style", MENU_TOGGLE_CHARCOAL};
    for (const ModelSlot& row : MODEL_SLOTS) menu.entries[n++] = {row.label, row.menuValue};
    menu.entries[n++] = {"=Change threshold dihedral angle with keys T or t for ridges and valleys", MENU_REMINDER};
    menu.entries[n++] = {"=Change width using keys S,s,L,l,U,u", MENU_REMINDER};
    return menu;
}

constexpr Menu MENU = buildMenu();

}  // namespace

// Binds to the array inside MENU without copying it, giving other sources access to a constant
// local to this one.
const MenuEntry (&menuEntries)[MENU_ENTRY_COUNT] = MENU.entries;

// mode_table.cpp - display modes and menu entries.
#include "app/mode_table.h"
#include "core/viewer_state.h"
#include "compose/compositions.h"
#include "render/passes.h"

const DisplayMode displayModes[DISPLAY_MODE_COUNT] = {
    {0, "Object (second layer)", displayMode0},
    {1, "Object (first layer)", displayMode1},
    {2, "Object as wireframe", displayMode2},
    {3, "Object as wirefilled", displayMode3},
    {6, "Silhouettes", displayMode6},
    {7, "Ridges", displayMode7},
    {8, "Valleys", displayMode8},
    {9, "Sil and Ridges", displayMode9},
    {10, "Sil, Ridges and Valley", displayMode10},
    {11, "Intersect", displayMode11},
    {12, "Valley and Intersect", displayMode12},
};

const DisplayMode* findDisplayMode(int value) {
    for (const DisplayMode& mode : displayModes)
        if (mode.value == value) return &mode;
    return nullptr;
}

// In menu order. The mode entries repeat the labels of the table above.
const MenuEntry menuEntries[MENU_ENTRY_COUNT] = {
    {"Object (first layer)", 1},
    {"Object (second layer)", 0},
    {"Object as wireframe", 2},
    {"Object as wirefilled", 3},
    {"Silhouettes", 6},
    {"Ridges", 7},
    {"Valleys", 8},
    {"Intersect", 11},
    {"Sil and Ridges", 9},
    {"Sil, Ridges and Valley", 10},
    {"Valley and Intersect", 12},
    {"Toggle Object+Sil / Sil", 13},
    {"Toggle Charcoal Style", 14},
    {"Model - Face", 15},
    {"Model - Venus", 16},
    {"Model - Jeep", 17},
    {"Model - Bunny", 18},
    {"=Change threshold dihedral angle with keys T or t for ridges and valleys", -1},
    {"=Change width using keys S,s,L,l,U,u", -1},
};

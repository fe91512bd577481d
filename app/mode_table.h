// mode_table.h - the display modes and the pop-up menu: the viewer's top
// layer, read by the frame, the menu handler and the window program.
#pragma once

#include <string>

#include "mesh/model_store.h"

// --- Display modes --------------------------------------------------------
struct DisplayMode {
    int value;          // what displayMode holds
    const char* label;  // menu label
    void (*body)();     // drawn between the view transform and the pop
    bool stepsEachFrame = false;  // its frame changes what the next one draws (mode 11's moving copy)
};

constexpr int DISPLAY_MODE_COUNT = 11;
extern const DisplayMode displayModes[DISPLAY_MODE_COUNT];

// The mode whose value is `value`, or nullptr (such a frame draws nothing).
const DisplayMode* findDisplayMode(int value);
// The mode whose menu label is `label` in any case ("silhouettes"), or nullptr.
const DisplayMode* findDisplayModeLabelled(const char* label);

// --- Menu -----------------------------------------------------------------
// In menu order: the display modes (labels from the mode table), the two
// toggles, the models (from MODEL_SLOTS) and two reminders.
struct MenuEntry {
    const char* label;
    int value;  // handed to menu(); -1 for the two reminders
};

constexpr int MENU_TOGGLE_OBJECT = 13;
constexpr int MENU_TOGGLE_CHARCOAL = 14;
constexpr int MENU_REMINDER = -1;

constexpr int MENU_ENTRY_COUNT = DISPLAY_MODE_COUNT + 2 + MODEL_SLOT_COUNT + 2;
extern const MenuEntry (&menuEntries)[MENU_ENTRY_COUNT];

// Every display mode's menu value and label, one a line after `indent`
// spaces ("   9  Sil and Ridges"), in the table's order: the tools' --help
// lists the modes from here so that the list cannot drift from the menu.
std::string displayModeLines(int indent);

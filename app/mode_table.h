// mode_table.h - the display modes and the pop-up menu: the viewer's top
// layer, read by the frame, the menu handler and the window program.
#pragma once

// --- Display modes --------------------------------------------------------
struct DisplayMode {
    int value;          // what displayMode holds
    const char* label;  // menu label
    void (*body)();     // drawn between the view transform and the pop
};

constexpr int DISPLAY_MODE_COUNT = 11;
extern const DisplayMode displayModes[DISPLAY_MODE_COUNT];

// The mode whose value is `value`, or nullptr (such a frame draws nothing).
const DisplayMode* findDisplayMode(int value);

// --- Menu -----------------------------------------------------------------
struct MenuEntry {
    const char* label;
    int value;  // handed to menu(); -1 for the two reminders
};

constexpr int MENU_ENTRY_COUNT = 19;
extern const MenuEntry menuEntries[MENU_ENTRY_COUNT];

#pragma once
struct screen_element;

// Pane element ids of the report and alarm screens (the grid's control id is
// GRID_ID_BASE + the pane id).
inline constexpr int REPORT_PANE_ID = 3;
inline constexpr int ALARM_PANE_ID = 4;

// Creates the report or alarm grid on the first drawing after entry, moves it
// when the rectangle changes, redraws it. Always -1.
int show_result_grid(screen_element *element, int x, int y, int width, int height);

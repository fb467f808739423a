#pragma once
struct screen_element;
// Creates the report (id 3) or alarm (id 4) grid on the first drawing after
// entry, moves it when the rectangle changes, redraws it. Always -1.
int show_result_grid(screen_element *element, int x, int y, int width, int height);

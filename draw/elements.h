#pragma once
// Screen elements: the static element trees of the five screens, their layout,
// hit test, hover/press state and drawing.
#include <QString>
#include <cstdint>

class CGridCtrl;

enum : uint32_t {
    ELEMENT_FRAME = 1,
    ELEMENT_ROUND_BUTTON = 3,
    ELEMENT_LIST = 5,
    ELEMENT_TILES = 6,
    ELEMENT_LABEL = 7,
    ELEMENT_TEXT_BOX = 8,
    ELEMENT_TABLE_PANE = 9,
    ELEMENT_RESULT_PANE = 10,
};
enum : uint32_t { LAYOUT_CLICKABLE = 1, LAYOUT_AUTO = 2 };
enum : uint32_t { STATE_HOVER = 1, STATE_PRESSED = 4, STATE_HIDDEN = 8, STATE_DISABLED = 16 };

// Eight element colours: normal fg/bg, disabled fg/bg, hover fg/bg, pressed fg/bg.
struct colour_set {
    uint32_t colour[8];
};
extern const colour_set colour_set_menu, colour_set_round, colour_set_text, colour_set_command,
    colour_set_quit, colour_set_none;

struct screen_element {
    uint32_t type;
    int id;
    float x, y, width, height;
    float radius_factor;
    uint32_t layout_flags;
    const colour_set *colours;
    int text_id;
    QString (*text_source)();
    int (*enabled_test)();
    float margin_factor;
    uint32_t child_count;
    screen_element *children;
    uint32_t state;
    int left, top, width_px, height_px;
    CGridCtrl *pane;
};

extern screen_element main_screen;
extern screen_element historic_table_screen;
extern screen_element current_table_screen;
extern screen_element report_screen;
extern screen_element alarm_screen;

struct interaction_state {
    int pointer_over_button = -1;
    int last_button_down = 0;
};
interaction_state &interaction();

int draw_container(screen_element *container, int mx, int my, int released, int down, int ox, int oy,
                   int width, int height);
int draw_element(screen_element *element, int left, int top, int width, int height, int mx, int my,
                 int released, int down);

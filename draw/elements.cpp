// STUB: replaced by the screen elements.
#include "draw/elements.h"
const colour_set colour_set_menu{}, colour_set_round{}, colour_set_text{}, colour_set_command{},
    colour_set_quit{}, colour_set_none{};
screen_element main_screen{}, historic_table_screen{}, current_table_screen{}, report_screen{}, alarm_screen{};
interaction_state &interaction() { static interaction_state s; return s; }
int draw_container(screen_element *, int, int, int, int, int, int, int, int) { return -1; }
int draw_element(screen_element *, int, int, int, int, int, int, int, int) { return -1; }

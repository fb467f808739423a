// STUB: replaced by the screen state machine.
#include "shell/screens.h"
screen_machine_state &screen_machine() { static screen_machine_state s; return s; }
void screen_event(int, int, int, int) {}
void release_screen(screen_element *) {}
void fade_out() {}
void fade_in() {}
void zoom_in(int, screen_element *) {}
void zoom_out(int, screen_element *) {}
QString connection_caption() { return QString(); }

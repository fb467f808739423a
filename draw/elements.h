#pragma once
// Screen elements: the element record, its layout, hit test, hover/press state
// and drawing. The screens' element trees live with the screens (shell); pane
// elements draw through the drawer their table gives them.
#include "res/string_ids.h"

#include <QRectF>
#include <QRgb>
#include <QString>
#include <cstdint>
#include <vector>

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
// Red text in every look (a count of late tests).
extern const colour_set colour_set_alarm;

// What a drawing pass is for: a pointer move (or a plain redraw), or the left
// button's release, which clicks the element pressed under it.
enum pointer_event : int { POINTER_MOVE = 0, POINTER_RELEASE = 1 };
// The left button during the pass.
enum pointer_button : int { BUTTON_UP = 0, BUTTON_DOWN = 1 };
// The pointer's coordinates in a pass that only redraws: over no element.
inline constexpr int NO_POINTER = -1;
// Click codes: NO_CLICK, or the 1-based position of the clicked child, times
// CLICK_LEVEL for each container level between it and the container drawn;
// or, for an element that names its own code (`click`), that code marked
// NAMED_CLICK, the same at every level.
inline constexpr int NO_CLICK = -1;
inline constexpr int CLICK_LEVEL = 10;
inline constexpr int NAMED_CLICK = 1 << 24;
// A container's code as its parent passes it on.
constexpr int click_of_child(int code)
{
    return code > 0 && !(code & NAMED_CLICK) ? code * CLICK_LEVEL : code;
}

// A pane's grid window has the control id GRID_ID_BASE + the pane element's id.
inline constexpr int GRID_ID_BASE = 1000;

struct screen_element;
// Draws a pane element (creates its grid on the first call, places it, redraws
// it) in the given rectangle; the result is ignored.
using pane_drawer = int (*)(screen_element *element, int x, int y, int width, int height);

struct screen_element {
    uint32_t type = 0;                 // ELEMENT_*
    int id = 0;                        // pane elements: which pane
    float x = 0, y = 0;                // placement, fractions of the container
    float width = 0, height = 0;       // height -1: square (the width in pixels)
    float radius_factor = 0;           // corner radius, fraction of the width
    uint32_t layout_flags = 0;         // LAYOUT_*
    const colour_set *colours = nullptr;
    int text_id = STR_NONE;            // resource text (string_id), STR_NONE none
    QString (*text_source)() = nullptr; // text at draw time (wins over text_id unless null)
    int (*enabled_test)() = nullptr;   // 0: drawn disabled
    float margin_factor = 0.01f;       // tiles and lists: space around children, fraction of the width
    uint32_t child_count = 0;
    screen_element *children = nullptr;
    uint32_t state = 0;                // STATE_*
    int left = 0, top = 0, width_px = 0, height_px = 0; // last drawn rectangle
    CGridCtrl *pane = nullptr;         // pane elements: the grid while the screen is shown
    pane_drawer draw_pane = nullptr;   // pane elements: installed by the screen's table
    QRectF text_box = QRectF();        // layout box of the last drawn text (null when none was drawn)
    int click = 0;                     // the code its click gives (with NAMED_CLICK); 0: its position
};

struct interaction_state {
    int pointer_over_button = -1;
    int last_button_down = 0;
};
interaction_state &interaction();

// [SECTION] Hit test and layout: lays out the children of a tiles or list
// container (automatic cells) or by their fractions, marks hover and press, and
// draws each. Returns the click code: the 1-based position of the child
// released over after a press, or a child container's code times CLICK_LEVEL;
// NO_CLICK none.
int draw_container(screen_element *container, int mx, int my, pointer_event event, pointer_button button,
                   int ox, int oy, int width, int height);
// True while draw_container runs: the frame holds part of the elements only.
bool drawing_elements();
// [SECTION] Drawing of one element in its pixel rectangle (panes go to their
// drawer whatever their state). Containers return their children's code times
// CLICK_LEVEL.
int draw_element(screen_element *element, int left, int top, int width, int height, int mx, int my,
                 pointer_event event, pointer_button button);

// A text box whose text, where it does not fit at its designed size, is cut in
// the middle ("…") instead of shrunk (a server's long name).
void set_text_elided_in_middle(const screen_element *element, bool elided = true);
// The whole text when the last drawing cut it; null otherwise.
QString elided_whole_text(const screen_element *element);

// The texts the last drawing of a whole tree drew (a screen's pass, a frame
// of an animation): what, in which colour on which background (opaque ARGB,
// as seen at full opacity) and at what size in pixels.
struct drawn_text_record {
    const screen_element *element;
    QString text;
    QRgb colour;
    QRgb background;
    double pixels;
    QRectF box;
};
const std::vector<drawn_text_record> &drawn_texts();

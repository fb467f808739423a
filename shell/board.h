#pragma once
// The bench board: the late tests of the alarm run (and a tile of those at risk), full screen, readable from
// across the room, refreshing by itself. It reads the alarm list's run (no
// statement of its own) and says when that run is stale.
#include "shell/cmdline.h"

#include <QColor>
#include <QDateTime>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <vector>

// One text of the board: what is drawn, the box it belongs in and the
// rectangle its glyphs take (inside the box).
struct board_text {
    QString text;
    QRect box;
    QRect drawn;
    QColor colour;
    int pixel_size = 0;
    bool bold = false;
    int align = 0; // Qt::Alignment
};

// One filled rectangle (a tile, the banner, a line's band).
struct board_fill {
    QRect rect;
    QColor colour;
};

// What the board shows, laid out for a size.
struct board_layout {
    std::vector<board_fill> fills;
    std::vector<board_text> texts;
    QString banner;          // empty when the run is fresh
    QString warning;         // the stamps' and the replica's line (empty when sound)
    int tile_counts[4] = {0, 0, 0, 0};
    bool risk_tile = false;  // the fifth tile: the tests at risk (while the list shows them)
    int risk_count = 0;
    int lines = 0;           // late tests shown one a line
    int more = 0;            // the rest, said as "and N more"
    int line_pixel_size = 0; // the type of the lines
};

// The board laid out for a window of `size` at the time `now`, from the
// alarm run, the connection and the settings; `shift` moves everything by a
// few pixels (changed every refresh, so that nothing stays lit in one place).
board_layout lay_out_board(QSize size, const QDateTime &now, int shift = 0);

// "Not updated since 14:05" when the last completed run is older than two
// refresh intervals or the connection is lost; empty otherwise.
QString board_banner(const QDateTime &now);
// Minutes between the board's refreshes: the alarm list's setting, every
// minute when that is off.
int board_refresh_minutes();
// The laboratory's name: settings key "laboratory" of section "board", empty by default.
QString board_laboratory_name();

class board_window : public QWidget {
    Q_OBJECT
public:
    // `owns_session`: the board reconnects with the stored settings when the
    // connection is gone (the board command); otherwise the window's session
    // is left to the user.
    explicit board_window(QWidget *parent, bool owns_session);
    ~board_window() override;
    // Refreshes when the interval has passed since the last try (or at
    // once after opening). True when it ran the alarm statement.
    bool tick();
    const board_layout &layout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();
    bool m_owns_session;
    QDateTime m_opened;
    QDateTime m_tried; // last refresh tried
    int m_shift = 0;
    board_layout m_layout;
};

// Opens the board full screen over the main window (F11 on the alarm screen);
// Escape closes it. Returns the board.
board_window *open_board();
// The board while one is shown (null otherwise).
board_window *shown_board();

// `quorvel board`: the board alone, with the stored connection and alarm
// settings, until Escape. EXIT_OK, or EXIT_FAILED when a stored threshold is
// malformed or no display can be had.
int run_board_command(const CommandValues &values, std::FILE *out, std::FILE *err);

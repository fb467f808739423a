/*
 * Shows the late tests full screen, for a display read from a distance. A one-second timer calls
 * tick, which runs the alarm list when a refresh is due and then has lay_out_board turn the shared
 * list, the session state and the clock into boxes and texts; paintEvent merely draws that stored
 * layout. The window is opened either by open_board inside the running program, whose connection
 * it uses, or by run_board_command, which makes its own application and connection. The pointer
 * the_board tells the rest of the program that a board is up, and alarm_refresh_tick then leaves
 * the refreshes to it.
 */
#include "shell/board.h"

#include "shell/connect.h"
#include "shell/dbprompt.h"
#include "db/session.h"
#include "kit/platform.h"
#include "kit/settings.h"
#include "kit/text.h"
#include "kit/translation.h"
#include "reports/alarms.h"
#include "reports/thresholds.h"
#include "shell/alarmwatch.h"
#include "shell/commandrun.h"
#include "shell/maindlg.h"
#include "shell/screens.h"

#include <QApplication>
#include <QEventLoop>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Dark, with nothing bright that stays in one place: grey text, dark tiles,
// the red of a late test.
const QColor BACKGROUND(0x10, 0x13, 0x17);
const QColor TILE(0x1B, 0x21, 0x28);
const QColor BAND(0x15, 0x1A, 0x20);
const QColor TEXT(0xB4, 0xBC, 0xC4);
const QColor DIM(0x7C, 0x86, 0x90);
const QColor LATE(0xF0, 0x4A, 0x4A);
const QColor AT_RISK(0xFF, 0xB0, 0x00); // amber: not late yet
const QColor BANNER(0x6E, 0x12, 0x12);
const QColor BANNER_TEXT(0xE8, 0xD8, 0xD8);

// The shift is counted modulo this value, so the offsets are 0, 1, 2 and 3 pixels, then 0 again.
constexpr int MAX_SHIFT = 4; // pixels the layout wanders by
constexpr int TICK_MS = 1000;

// Set by the constructor and emptied when the window goes, so it never dangles although the window
// deletes itself on closing.
QPointer<board_window> the_board;

// The index is the stage number, 0 to 3. The texts are only marked here and translated when the
// tiles are laid out.
const char *const TILE_LABELS[4] = {QT_TRANSLATE_NOOP("board", "Request \u2192 stage 1"), QT_TRANSLATE_NOOP("board", "Stage 1 \u2192 stage 2"), QT_TRANSLATE_NOOP("board", "Stage 2 \u2192 stage 3"),
                                    QT_TRANSLATE_NOOP("board", "Stage 3 \u2192 stage 4")};

QFont board_font(int pixel_size, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(std::max(1, pixel_size));
    // Measuring and painting both take their font from this function; a font made differently in
    // one of them would break the fit.
    font.setBold(bold);
    return font;
}

// A text fitted into its box: the type made smaller until a line fits the
// box's height, then cut with an ellipsis to its width.
board_text fitted(const QString &text, const QRect &box, int pixel_size, const QColor &colour, bool bold = false,
                  int align = Qt::AlignLeft | Qt::AlignVCenter)
{
    board_text t;
    t.box = box;
    t.colour = colour;
    t.bold = bold;
    t.align = align;
    int size = pixel_size;
    // Only the height shrinks the type; a text that is too wide loses its end instead. At 6 pixels
    // the loop stops even if the line is still too tall.
    while (size > 6 && QFontMetrics(board_font(size, bold)).height() > box.height())
        --size;
    t.pixel_size = size;
    const QFontMetrics metrics(board_font(size, bold));
    t.text = metrics.elidedText(text, Qt::ElideRight, std::max(0, box.width()));
    t.drawn = metrics.boundingRect(box, align | Qt::TextSingleLine, t.text);
    return t;
}

QString hh_mm(const QDateTime &when)
{
    return when.toString(QStringLiteral("HH:mm"));
}

// The header's state line: the connection, or why the last run did not complete.
QString state_line()
{
    const QString status = alarm_status_text();
    if (db_connection_state() == CONNECTION_OPEN && !status.isEmpty())
        return status;
    return connection_caption();
}

// The server and its state in a box: a long server name is cut in its
// middle so that the state is always read whole.
QString server_and_state(const QString &server, const QString &state, const QRect &box, int pixel_size)
{
    // The same size search as in fitted, with the same plain font. The width measured here is then
    // the one drawn, and fitted has no reason to cut the state off the end.
    int size = pixel_size;
    while (size > 6 && QFontMetrics(board_font(size, false)).height() > box.height())
        --size;
    const QFontMetrics metrics(board_font(size, false));
    const QString tail = QStringLiteral(" \u00b7 ") + state;
    const int room = box.width() - metrics.horizontalAdvance(tail);
    if (metrics.horizontalAdvance(server + tail) <= box.width())
        return server + tail;
    // Room for fewer than four ellipses would show next to nothing of the server, so the state
    // stands alone. The room is negative when the state is wider than the box, which also leads
    // here.
    if (room < metrics.horizontalAdvance(QStringLiteral("\u2026")) * 4)
        return state;
    return metrics.elidedText(server, Qt::ElideMiddle, room) + tail;
}

// Kept outside the window because board_banner is a free function and has no window to ask.
QDateTime &board_opened()
{
    static QDateTime opened;
    return opened;
}

} // namespace

int board_refresh_minutes()
{
    // With the refresh switched off the board still needs an interval, so it takes one minute, as
    // the age limits in the alarm watch do.
    const int minutes = alarm_refresh_minutes();
    return minutes > 0 ? minutes : 1;
}

QString board_laboratory_name()
{
    return read_setting(QStringLiteral("board"), QStringLiteral("laboratory"), QString());
}

QString board_banner(const QDateTime &now)
{
    const QDateTime last = last_alarm_run_time();
    // Before a first completed run the age counts from the opening of the board, so a run that
    // never succeeds still brings up the banner.
    const QDateTime since = last.isValid() ? last : board_opened();
    // Two intervals are allowed. With a refresh of 5 minutes the limit is 2 * 5 * 60 = 600 s:
    // after a run at 14:05:00 the banner is absent at 14:14:59 and appears at 14:15:00. A lost
    // connection shows it at once, whatever the age.
    const qint64 limit = qint64(2) * board_refresh_minutes() * refresh_minute_seconds();
    const bool lost = db_connection_state() != CONNECTION_OPEN;
    if (!lost && since.isValid() && since.secsTo(now) < limit)
        return QString();
    return QCoreApplication::translate("board", "Not updated since ") + hh_mm(since.isValid() ? since : now);
}

// Works from top to bottom with y as the cursor: each row that is shown moves y on, and the list
// at the end gets the height that is left.
board_layout lay_out_board(QSize size, const QDateTime &now, int shift)
{
    board_layout b;
    const int W = size.width(), H = size.height();
    // Too small for a useful board: the empty layout makes paintEvent draw the background alone.
    if (W < 100 || H < 100)
        return b;
    // Type from the screen's height: 32 px lines at 1080 px.
    const int line_px = std::max(10, int(std::lround(H * 0.030)));
    // At a height of 1080 this gives 35 px for the header, 25 px for small text, a margin of 22
    // and a gap of 15.
    const int head_px = std::max(10, int(std::lround(H * 0.032)));
    const int small_px = std::max(9, int(std::lround(H * 0.023)));
    const int margin = std::max(4, int(std::lround(H * 0.02)));
    const int gap = std::max(3, int(std::lround(H * 0.014)));
    const int s = std::clamp(shift, 0, MAX_SHIFT - 1);
    // The area is 3 pixels smaller than the margins allow, so the largest shift still keeps the
    // right and bottom margins. At a width of 1920 and shift 3 it runs from 25 for 1873 pixels and
    // ends at 1898, which is 1920 - 22.
    const QRect area(margin + s, margin + s, W - 2 * margin - (MAX_SHIFT - 1), H - 2 * margin - (MAX_SHIFT - 1));
    b.line_pixel_size = line_px;
    int y = area.top();

    // Header: the laboratory, the server and its state, the last update.
    const int head_h = int(head_px * 1.5);
    const int lab_w = int(area.width() * 0.36), server_w = int(area.width() * 0.40);
    b.texts.push_back(fitted(board_laboratory_name(), QRect(area.left(), y, lab_w - gap, head_h), head_px, TEXT, true));
    const QString server = QString::fromUtf8(db_session().server);
    const QRect server_box(area.left() + lab_w, y, server_w - gap, head_h);
    b.texts.push_back(fitted(server.isEmpty() ? state_line() : server_and_state(server, state_line(), server_box, small_px),
                             server_box, small_px, DIM));
    const QDateTime ran = last_alarm_run_time();
    b.texts.push_back(fitted(ran.isValid() ? QCoreApplication::translate("board", "Updated ") + hh_mm(ran) : QString(),
                             QRect(area.left() + lab_w + server_w, y, area.width() - lab_w - server_w, head_h),
                             head_px, TEXT, false, Qt::AlignRight | Qt::AlignVCenter));
    y += head_h + gap;

    // The banner of a board that is not current.
    b.banner = board_banner(now);
    if (!b.banner.isEmpty()) {
        const QRect banner(area.left(), y, area.width(), head_h);
        b.fills.push_back({banner, BANNER});
        b.texts.push_back(fitted(b.banner, banner.adjusted(gap, 0, -gap, 0), head_px, BANNER_TEXT, true,
                                 Qt::AlignCenter));
        y += head_h + gap;
    }
    // The stamps' and the replica's line, in the banner's colour.
    b.warning = alarm_warning_text();
    // The warning and the grey replica line share one place: the replica line appears only when
    // there is no warning.
    if (!b.warning.isEmpty()) {
        const QRect line(area.left(), y, area.width(), head_h);
        b.fills.push_back({line, BANNER});
        b.texts.push_back(fitted(b.warning, line.adjusted(gap, 0, -gap, 0), small_px, BANNER_TEXT, true,
                                 Qt::AlignCenter));
        y += head_h + gap;
    } else if (db_connection_state() == CONNECTION_OPEN && !db_session().replica_text.isEmpty()) {
        // Read from a replica: how far behind it is, in grey while it keeps up.
        b.texts.push_back(fitted(db_session().replica_text, QRect(area.left(), y, area.width(), head_h), small_px, DIM,
                                 false, Qt::AlignCenter));
        y += head_h + gap;
    }

    // One tile per stage with its late tests.
    const std::vector<alarm_entry> &entries = listed_alarms();
    // An entry with a stage outside 0 to 3 has no tile but is still listed below, so the tiles may
    // add up to less than the list.
    for (const alarm_entry &e : entries)
        if (e.stage >= 0 && e.stage < 4)
            ++b.tile_counts[e.stage];
    b.risk_tile = alarm_show_risk();
    b.risk_count = int(listed_risks().size());
    const int tiles = b.risk_tile ? 5 : 4;
    // The first value keeps space for the label and a readable number on low screens. At 1080 it
    // is 37 + 77 = 114, and the 15 percent, 162, wins.
    const int tile_h = std::max(int(small_px * 1.5) + int(head_px * 2.2), int(H * 0.15));
    // Whole pixels: five tiles in 1873 with gaps of 15 get (1873 - 60) / 5 = 362 each, and the
    // remainder stays free at the right.
    const int tile_w = (area.width() - (tiles - 1) * gap) / tiles;
    for (int k = 0; k < tiles; ++k) {
        const QRect tile(area.left() + k * (tile_w + gap), y, tile_w, tile_h);
        b.fills.push_back({tile, TILE});
        const QRect inner = tile.adjusted(gap, gap / 2, -gap, -gap / 2);
        const int label_h = int(small_px * 1.5);
        const QString label = k < 4 ? QCoreApplication::translate("board", TILE_LABELS[k])
                                    : QCoreApplication::translate("board", "At risk");
        b.texts.push_back(fitted(label, QRect(inner.left(), inner.top(), inner.width(), label_h), small_px, DIM));
        const QRect count_box(inner.left(), inner.top() + label_h, inner.width(), inner.height() - label_h);
        const int count = k < 4 ? b.tile_counts[k] : b.risk_count;
        b.texts.push_back(fitted(QString::number(count), count_box, int(count_box.height() * 0.8),
                                 count > 0 ? (k < 4 ? LATE : AT_RISK) : DIM, true, Qt::AlignLeft | Qt::AlignVCenter));
    }
    y += tile_h + gap;

    // The late tests, longest late first, as many as fit.
    static const char *const heads[6] = {QT_TRANSLATE_NOOP("board", "Order"), QT_TRANSLATE_NOOP("board", "Tube"), QT_TRANSLATE_NOOP("board", "Test"), QT_TRANSLATE_NOOP("board", "Stage"), QT_TRANSLATE_NOOP("board", "Waiting"), QT_TRANSLATE_NOOP("board", "Threshold")};
    // The shares add up to 1. Rounding down would leave a few pixels over, so the last column runs
    // to the area's right edge instead of using its share.
    static const double widths[6] = {0.22, 0.20, 0.17, 0.13, 0.14, 0.14};
    const int right_aligned_from = 4;
    int xs[7];
    xs[0] = area.left();
    for (int c = 0; c < 6; ++c)
        xs[c + 1] = c == 5 ? area.right() + 1 : xs[c] + int(area.width() * widths[c]);
    const auto cell = [&](int c, int top, int height) {
        return QRect(xs[c], top, xs[c + 1] - xs[c] - (c < 5 ? gap : 0), height);
    };
    const int column_h = int(small_px * 1.5);
    for (int c = 0; c < 6; ++c)
        b.texts.push_back(fitted(QCoreApplication::translate("board", heads[c]), cell(c, y, column_h), small_px, DIM, false,
                                 (c >= right_aligned_from ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    y += column_h;
    const int line_h = int(line_px * 1.45);
    // The line height is at least 14, as the type is never below 10 px, so the division is by a
    // positive number.
    const int room = std::max(0, (area.bottom() + 1 - y) / line_h);
    const int total = int(entries.size());
    // When not all tests fit, one row is given up for the "and %1 more" line. With room for 12, a
    // list of 12 is shown whole, while a list of 15 shows 11 and reports 4 more.
    b.lines = total <= room ? total : std::max(0, room - 1);
    b.more = total - b.lines;
    for (int i = 0; i < b.lines; ++i) {
        const alarm_entry &e = entries[size_t(i)];
        const int top = y + i * line_h;
        if (i % 2 == 1)
            b.fills.push_back({QRect(area.left(), top, area.width(), line_h), BAND});
        // Negative seconds are raised to 0 before the cast, since as an unsigned number they would
        // become an enormous duration. An entry with a negative stage gets no threshold.
        const QString texts[6] = {e.values.value(0), e.values.value(1), e.values.value(2), alarm_stage_text(e.stage),
                                  format_duration_seconds(uint64_t(std::max<int64_t>(0, e.late))),
                                  e.stage >= 0 ? format_duration_seconds(uint64_t(std::max<int64_t>(0, e.threshold)))
                                               : QString()};
        for (int c = 0; c < 6; ++c)
            b.texts.push_back(fitted(texts[c], cell(c, top, line_h), line_px, LATE, c < 3,
                                     (c >= right_aligned_from ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
    // This row is free in both uses below: either one was given up for the count of the rest, or
    // the list is empty and this is its first row.
    const int after = y + b.lines * line_h;
    if (b.more > 0 && room > 0)
        b.texts.push_back(fitted(QCoreApplication::translate("board", "and %1 more").arg(b.more), QRect(area.left(), after, area.width(), line_h),
                                 line_px, TEXT));
    else if (total == 0 && room > 0)
        b.texts.push_back(fitted(ran.isValid() ? QCoreApplication::translate("board", "No late test") : QCoreApplication::translate("board", "Waiting for the first run"),
                                 QRect(area.left(), after, area.width(), line_h), line_px, DIM));
    return b;
}

board_window::board_window(QWidget *parent, bool owns_session)
    : QWidget(parent, Qt::Window), m_owns_session(owns_session), m_opened(alarm_clock_now())
{
    // Closing destroys the window, which empties the_board and ends the event loop of
    // run_board_command. Nobody may delete the board a second time or keep a plain pointer to it
    // past its closing.
    setAttribute(Qt::WA_DeleteOnClose);
    // Qt then does not clear the window before painting, so paintEvent has to cover the whole area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowTitle(QCoreApplication::translate("board", "Quorvel"));
    setCursor(Qt::BlankCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Needed before the first layout, as the banner takes its starting time from here until a run
    // has completed.
    board_opened() = m_opened;
    the_board = this;
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] { tick(); });
    timer->start(TICK_MS);
    // The first run as soon as the window is up.
    QTimer::singleShot(0, this, [this] { tick(); });
}

board_window::~board_window()
{
    // Compared first, so that a board going away does not clear the entry of another one that has
    // taken its place.
    if (the_board == this)
        the_board = nullptr;
}

bool board_window::tick()
{
    const QDateTime now = alarm_clock_now();
    // The interval counts from the last attempt, not the last success. The first tick finds no
    // valid time and is due at once.
    const bool due = !m_tried.isValid() || m_tried.secsTo(now) >= qint64(board_refresh_minutes()) * refresh_minute_seconds();
    bool ran = false;
    // If another run or statement is under way, m_tried stays as it was and the next tick, a
    // second later, asks again.
    if (due && !alarm_query_running() && !db_busy()) {
        // Noted before connecting, so a server that is down is tried once per interval and not
        // each second.
        m_tried = now;
        // Only the board started as a command reconnects by itself; inside the program the
        // connection is left to the main window's side.
        if (m_owns_session && !db_is_open())
            connect_stored();
        if (db_is_open()) {
            press_alarm_go();
            // press_alarm_go sets the wait cursor, and here no user action follows that would take
            // it away.
            restore_cursor();
            ran = true;
        }
        // Moves on with each attempt, also without a connection, so a still picture does not stay
        // in one place.
        m_shift = (m_shift + 1) % MAX_SHIFT;
    }
    // Done on each tick, run or no run, because the banner and the ages depend on the clock.
    relayout();
    return ran;
}

void board_window::relayout()
{
    m_layout = lay_out_board(size(), alarm_clock_now(), m_shift);
    update();
}

void board_window::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void board_window::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(rect(), BACKGROUND);
    // The fills go first, in the order they were added; drawn later they would hide the texts.
    for (const board_fill &f : m_layout.fills)
        painter.fillRect(f.rect, f.colour);
    for (const board_text &t : m_layout.texts) {
        painter.setFont(board_font(t.pixel_size, t.bold));
        painter.setPen(t.colour);
        painter.drawText(t.box, t.align | Qt::TextSingleLine, t.text);
    }
}

void board_window::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_F11) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

namespace {

// Full screen on the screen of `near` (or the primary one). The window is
// first given that screen's whole geometry: a wall display that runs the
// board without a window manager ignores the full-screen request.
void show_on_whole_screen(board_window *board, const QWidget *near)
{
    QScreen *screen = near ? near->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        board->setGeometry(screen->geometry());
    // Showing alone does not give the window the keyboard; activation and focus are requested so
    // that Escape and F11 reach keyPressEvent.
    board->showFullScreen();
    board->activateWindow();
    board->setFocus();
}

} // namespace

board_window *open_board()
{
    // One board at a time: a second request gets the window that is already open.
    if (the_board)
        return the_board;
    auto *board = new board_window(main_window(), false);
    show_on_whole_screen(board, main_window());
    return board;
}

board_window *shown_board()
{
    return the_board.data();
}

int run_board_command(const CommandValues &, std::FILE *, std::FILE *err)
{
    // Both are static because QApplication keeps referring to argc and argv for as long as it
    // lives.
    static int argc = 1;
    static char *argv[] = {command_program_path(), nullptr};
    std::unique_ptr<QApplication> application;
    if (!QCoreApplication::instance()) {
        // Qt ends the process (status 134) when no display can be opened.
        if (const QString why = display_unavailable_reason(argc, argv); !why.isEmpty()) {
            command_error(err, QStringLiteral("board"),
                          QCoreApplication::translate("display", "the board needs a display: %1").arg(why));
            return EXIT_FAILED;
        }
        application = std::make_unique<QApplication>(argc, argv);
        // The settings folder depends on this name, so it is set before anything below loads
        // settings; run_window uses the same one.
        QCoreApplication::setOrganizationName(QStringLiteral("wquorvel"));
    }
    install_translations();
    // An application that already existed may be one without windows, and a widget cannot be
    // created under it.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        command_error(err, QStringLiteral("board"), QCoreApplication::translate("board", "no display"));
        return EXIT_FAILED;
    }
    load_alarm_thresholds();
    load_alarm_options();
    load_alarm_watch_settings();
    // Without usable thresholds no run could succeed, so the command ends before it connects or
    // opens a window.
    if (alarm_threshold_fault() != 0) {
        command_error(err, QStringLiteral("board"), alarm_status_text());
        return EXIT_FAILED;
    }
    // Nobody answers a prompt on a wall: a failing statement is ignored, the
    // board says it is not current and tries again at its next refresh.
    set_message_box_handler([err](const QString &text, unsigned) {
        command_error(err, QStringLiteral("board"), text);
        return int(IDIGNORE);
    });
    install_database_prompt();
    // A failed first connection is reported but does not end the command; the window opens with
    // its banner and tick tries again.
    if (connect_stored() != 0)
        command_error(err, QStringLiteral("board"), QCoreApplication::translate("board", "can't connect (%1)").arg(last_error_text()));
    {
        QEventLoop loop;
        // The board deletes itself, so the loop is tied to its destruction. The connection is made
        // before the window is shown, so an early close cannot be missed.
        QPointer<board_window> board = new board_window(nullptr, true);
        QObject::connect(board, &QObject::destroyed, &loop, &QEventLoop::quit);
        show_on_whole_screen(board, nullptr);
        loop.exec();
    }
    if (db_is_open())
        db_close();
    // The handler holds the caller's err stream, so it is taken out before the function returns.
    set_message_box_handler({});
    return EXIT_OK;
}

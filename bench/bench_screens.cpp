// Prints the cost of one screen_event (layout, hit test, drawing and present
// of a whole screen) on the main screen and on a sub-screen in the main
// window at 800 x 500, and of a zoom animation (ten frames). No database:
// the text sources answer without statements.
#include "draw/elements.h"
#include "draw/surface.h"
#include "shell/maindlg.h"
#include "shell/screens.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

double per_event_us(int events, int x0)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < events; ++i)
        screen_event(POINTER_MOVE, x0 + i % 400, 100 + i % 300, BUTTON_UP);
    return double(timer.nsecsElapsed()) / 1000.0 / events;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CwinkvxDlg dialog;
    dialog.show();
    app.processEvents();
    dialog.resize(800, 500);
    app.processEvents();
    surface().client_width = 800;
    surface().client_height = 500;

    const int events = 300;
    std::printf("client %dx%d, %d mouse moves each\n", surface().client_width, surface().client_height, events);

    std::printf("main screen, disconnected (one tile): %.1f us per event\n", per_event_us(events, 200));

    for (int i = 0; i < 4; ++i)
        main_screen.children[i].state &= ~STATE_HIDDEN;
    screen_redraw();
    std::printf("main screen, five tiles:              %.1f us per event\n", per_event_us(events, 200));

    screen_machine().screen_state = SCREEN_ALARMS;
    std::printf("alarm screen:                         %.1f us per event\n", per_event_us(events, 200));
    screen_machine().screen_state = SCREEN_MAIN;
    screen_redraw();

    QElapsedTimer timer;
    const int zooms = 20;
    timer.start();
    for (int i = 0; i < zooms; ++i) {
        begin_frame();
        zoom_in(0, &alarm_screen);
        present_frame();
    }
    std::printf("zoom animation (10 frames):           %.2f ms\n", double(timer.nsecsElapsed()) / 1e6 / zooms);
    release_screen(&alarm_screen);
    return 0;
}

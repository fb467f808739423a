// Prints the cost of the drawing surface at the start window size: a frame
// cleared, filled with rounded boxes and texts and presented through the
// surface widget's synchronous repaint, and one percentage display.
#include "draw/surface.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char *argv[])
{
    // The platform plugin is chosen while QApplication is constructed, so the variable has to be
    // set before it. A value given by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QWidget window;
    window.resize(800, 500);
    auto *surface_widget = new QWidget(&window);
    surface_widget->setGeometry(0, 0, 800, 500);
    window.show();
    app.processEvents();

    // The drawing functions work on this shared state, and no main window fills it here, so size
    // and target widget are set by hand before the first frame.
    surface_state &s = surface();
    s.client_width = 800;
    s.client_height = 500;
    s.surface_widget = surface_widget;

    const int frames = 200;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < frames; ++i) {
        begin_frame();
        draw_box(0, 0, s.layout_width, s.layout_height, 0, 0xFFFFFFFFu, 0);
        for (int k = 0; k < 5; ++k) {
            // Left edges run 20, 170, 320, 470, 620; the last box ends at 750, inside the 800
            // pixel width.
            const int left = 20 + k * 150;
            draw_box(left, 40, left + 130, 200, 0xFF404040u, 0x80C8C8C8u, 12);
            draw_ellipse(left + 40, 220, left + 90, 270, 0xFF404040u, 0xFFE0E0E0u);
            draw_text(QStringLiteral("Reqtest (raw data)"), 10.0f, 0xFF404040u, left, 40, left + 130, 200);
        }
        present_frame();
    }
    const double per_frame = timer.nsecsElapsed() / 1e6 / frames;

    // 101 rounds pass 0 to 100, so each call differs from the one before it.
    const int rounds = 101;
    timer.restart();
    for (int p = 0; p < rounds; ++p)
        show_progress(static_cast<unsigned>(p));
    const double per_progress = timer.nsecsElapsed() / 1e6 / rounds;
    timer.restart();
    // The loop above ended at 100, so these calls repeat its last percentage. They are many
    // because one alone would be too short to time well.
    for (int p = 0; p < 100000; ++p)
        show_progress(100);
    const double unchanged = timer.nsecsElapsed() / 1e6 / 100000;

    std::printf("frame 800x500 (clear, 5 rounded boxes, 5 ellipses, 5 centred texts, present): %.3f ms\n",
                per_frame);
    std::printf("show_progress with a new percentage: %.3f ms\n", per_progress);
    std::printf("show_progress with the same percentage: %.6f ms\n", unchanged);
    release_surface();
    // The widget belongs to the local window, which is destroyed on return; the shared state must
    // not keep its address.
    s.surface_widget = nullptr;
    return 0;
}

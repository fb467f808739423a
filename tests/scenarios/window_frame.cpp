// Quorvel started three times on an X display of its own under a window
// manager (openbox), as on a desktop: the window manager frames the window
// at each start, and the window opens where and as large as it was closed,
// its whole frame (title bar included) on the screen. Run under xvfb-run with
// the xcb platform (tests/scenarios/CMakeLists.txt).
#include "kit/settings.h"
#include "tests/scenarios/scenario.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace {

const QByteArray DATABASE = "quorvel_t_window_frame";

struct start {
    QString saved;    // the setting written at the close
    QRect frame;      // the whole window, as the window manager framed it
    QMargins margins; // the frame
};

} // namespace

class TestWindowFrame : public QObject {
    Q_OBJECT

    QProcess manager;

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        manager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        QVERIFY2(manager.waitForStarted(5000), "openbox is needed (scripts/install-deps)");
        // The window manager runs once it frames a window.
        QWidget probe;
        probe.resize(200, 100);
        probe.show();
        QVERIFY(QTest::qWaitForWindowExposed(&probe));
        QTRY_VERIFY_WITH_TIMEOUT(!probe.windowHandle()->frameMargins().isNull(), 10000);
        probe.close();
        QVERIFY(scenario::write_settings(DATABASE, "root", ""));
    }

    void three_starts_under_a_window_manager()
    {
        QList<start> starts;
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        for (int i = 0; i < 3; ++i) {
            start s;
            scenario::run([&] {
                QWidget *w = scenario::window();
                QTRY_VERIFY_WITH_TIMEOUT(!w->windowHandle()->frameMargins().isNull(), 10000);
                scenario::wait(300);
                s.margins = w->windowHandle()->frameMargins();
                s.frame = QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).marginsAdded(s.margins);
            });
            s.saved = read_setting(QStringLiteral("window"), QStringLiteral("geometry"), QString());
            starts << s;
        }
        for (const start &s : starts) {
            QVERIFY2(available.contains(s.frame), qPrintable(QStringLiteral("%1,%2 %3x%4 outside the screen")
                                                                 .arg(s.frame.x()).arg(s.frame.y())
                                                                 .arg(s.frame.width()).arg(s.frame.height())));
        }
        // The designed drawing area at the first start, then the same window
        // at every start.
        QCOMPARE(starts[0].frame.size().shrunkBy(starts[0].margins), QSize(800, 500));
        QCOMPARE(starts[1].saved, starts[0].saved);
        QCOMPARE(starts[2].saved, starts[0].saved);
        QCOMPARE(starts[1].frame, starts[0].frame);
        QCOMPARE(starts[2].frame, starts[0].frame);

        // Closed partly above the screen and larger than it (a window moved
        // by hand, a smaller screen now): it opens whole on the screen.
        QVERIFY(write_setting(QStringLiteral("window"), QStringLiteral("geometry"),
                              QStringLiteral("%1,%2,%3,%4").arg(available.x() + 40).arg(available.y() - 10)
                                  .arg(available.width() + 300).arg(available.height() + 200)));
        QRect frame;
        scenario::run([&] {
            QWidget *w = scenario::window();
            QTRY_VERIFY_WITH_TIMEOUT(!w->windowHandle()->frameMargins().isNull(), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(
                available.contains(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).marginsAdded(
                    w->windowHandle()->frameMargins())),
                5000);
            frame = QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).marginsAdded(w->windowHandle()->frameMargins());
        });
        QVERIFY(available.contains(frame));
    }

    void cleanupTestCase()
    {
        manager.terminate();
        manager.waitForFinished(5000);
    }
};

QUORVEL_TEST_MAIN(TestWindowFrame)
#include "window_frame.moc"

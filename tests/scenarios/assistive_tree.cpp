// What a screen reader finds: Quorvel started as `main` starts it on an X
// display of its own, its accessibility tree read through AT-SPI by a Python
// checker (atspi_tree.py, pyatspi) over a private session bus and the
// desktop's accessibility bus launcher, started by this test. On every screen
// every drawn element is there with its role and name (the back arrow
// "Back", the title a heading, the check boxes checked or not, the disabled
// "Disconnect" not enabled), the grids are tables, and a press through the
// tool works as a click.
#include "tests/scenarios/scenario.h"
#include "tests/support/privatekeyring.h"

#include "draw/accessible.h"
#include "draw/elements.h"
#include "draw/focus.h"
#include "reports/report.h"
#include "shell/screens.h"

#include <QApplication>
#include <functional>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Compares two accounts of the same screen: the names the program's own elements give, and the
// tree another process reads from outside. read_tree and listen_while start the checker with this
// process's id, keep the event loop turning so that the program can answer it, and turn its JSON
// into nodes or heard events. check_screen narrows the tree to the drawn surface and holds it
// against shown_names. main has to bring the buses up before the application exists, and passes a
// failure to the tests through bus_problem.
const QByteArray DATABASE = "quorvel_scenario_assistive";
const QByteArray USER = "scenario_reader";
const QByteArray PASSWORD = "reader-of-trees-1";

private_keyring *bus = nullptr;
QProcess *launcher = nullptr;
// Empty once the private buses are up, otherwise the reason they are not. main fills it in before
// the tests run, and initTestCase turns it into a skip.
QString bus_problem;

// One accessible object as the checker reported it. The path is slash-separated, so a parent's
// path with a slash after it begins the paths of what lies below it.
struct node {
    QString path, role, name;
    QStringList states, actions;
};

// The tree as the checker printed it; empty with the reason in `error`.
QList<node> read_tree(QString *error, const QString &press = QString())
{
    QProcess checker;
    QStringList args{QStringLiteral(QUORVEL_ATSPI_TREE), QString::number(QCoreApplication::applicationPid())};
    // With a name to press, the checker presses that element and still prints the tree, so an
    // empty result means failure here too.
    if (!press.isEmpty())
        args << QStringLiteral("--press") << press;
    checker.start(QStringLiteral(QUORVEL_SYSTEM_PYTHON), args);
    // The checker asks this process, which answers from its event loop.
    if (!scenario::wait_until([&] { return checker.state() == QProcess::NotRunning; }, 60000)) {
        checker.kill();
        checker.waitForFinished();
        *error = QStringLiteral("the checker did not finish");
        return {};
    }
    const QJsonDocument doc = QJsonDocument::fromJson(checker.readAllStandardOutput());
    const QJsonObject top = doc.object();
    // Output that is not JSON parses to an empty object, which has no "nodes" key, so a crashed
    // checker ends here too. Its error output is added because the reason may be only there.
    if (!top.value(QStringLiteral("error")).toString().isEmpty() || !top.contains(QStringLiteral("nodes"))) {
        *error = top.value(QStringLiteral("error")).toString() + QString::fromLocal8Bit(checker.readAllStandardError());
        return {};
    }
    QList<node> nodes;
    for (const QJsonValue &v : top.value(QStringLiteral("nodes")).toArray()) {
        const QJsonObject o = v.toObject();
        node n{o.value(QStringLiteral("path")).toString(), o.value(QStringLiteral("role")).toString(),
               o.value(QStringLiteral("name")).toString(), {}, {}};
        for (const QJsonValue &s : o.value(QStringLiteral("states")).toArray())
            n.states << s.toString();
        for (const QJsonValue &a : o.value(QStringLiteral("actions")).toArray())
            n.actions << a.toString();
        nodes << n;
    }
    return nodes;
}

// The nodes under the drawn surface (the dialog's child of role panel named
// after the screen).
QList<node> elements_of(const QList<node> &tree, const QString &screen_name)
{
    // Stays empty when no panel has the screen's name, which gives an empty list; if several had
    // it, the last would count.
    QString surface_path;
    for (const node &n : tree)
        if (n.role == QLatin1String("panel") && n.name == screen_name)
            surface_path = n.path;
    QList<node> out;
    if (surface_path.isEmpty())
        return out;
    // The added slash keeps siblings out: a surface path ending in 1 does not take in one ending
    // in 12. The surface itself is left out as well.
    for (const node &n : tree)
        if (n.path.startsWith(surface_path + QLatin1Char('/')))
            out << n;
    return out;
}

const node *named(const QList<node> &nodes, const QString &name)
{
    // The first match wins, and the pointer goes into the caller's list, so that list has to stay
    // alive and unchanged while the result is used.
    for (const node &n : nodes)
        if (n.name == name)
            return &n;
    return nullptr;
}

// The elements the shown screen exposes, by the program's own account.
void shown_names(screen_element *e, QStringList &out)
{
    for (uint32_t i = 0; e && i < e->child_count; ++i) {
        screen_element &c = e->children[i];
        // Skips what lies under a hidden element as well, since the recursion below is not
        // reached.
        if (c.state & STATE_HIDDEN)
            continue;
        // Containers and panes are not listed by themselves, nor is an element without an
        // accessible name, but their children still are, through the recursion.
        if (c.type != ELEMENT_LIST && c.type != ELEMENT_TILES && c.type != ELEMENT_TABLE_PANE &&
            c.type != ELEMENT_RESULT_PANE && !accessible_name(c).isEmpty())
            out << accessible_name(c);
        shown_names(&c, out);
    }
}

QString dump(const QList<node> &nodes)
{
    QStringList lines;
    for (const node &n : nodes)
        lines << QStringLiteral("%1 [%2] '%3' {%4}").arg(n.path, n.role, n.name, n.states.join(QLatin1Char(',')));
    return lines.join(QLatin1Char('\n'));
}

// Every element of the shown screen is in the tree with a role and a name.
void check_screen(const QString &screen_name)
{
    QString error;
    const QList<node> tree = read_tree(&error);
    QVERIFY2(!tree.isEmpty(), qPrintable(error));
    const QList<node> elements = elements_of(tree, screen_name);
    QVERIFY2(!elements.isEmpty(), qPrintable(QStringLiteral("no surface named '%1' in\n").arg(screen_name) + dump(tree)));
    if (qEnvironmentVariableIsSet("QUORVEL_SHOW_TREE"))
        qInfo("%s", qPrintable(dump(tree)));
    for (const node &n : elements) {
        QVERIFY2(!n.name.isEmpty(), qPrintable(dump(elements)));
        QVERIFY2(!n.role.isEmpty() && n.role != QLatin1String("unknown") && n.role != QLatin1String("filler"),
                 qPrintable(dump(elements)));
        // An enabled button or check box can be pressed by the tool.
        if ((n.role == QLatin1String("push button") || n.role == QLatin1String("check box")) &&
            n.states.contains(QStringLiteral("enabled")))
            QVERIFY2(!n.actions.isEmpty(), qPrintable(n.name + QStringLiteral(": no action")));
    }
    QStringList expected;
    shown_names(screen_machine().shown_screen, expected);
    QVERIFY(!expected.isEmpty());
    for (const QString &name : expected)
        QVERIFY2(named(elements, name), qPrintable(QStringLiteral("'%1' missing from\n").arg(name) + dump(elements)));
    // The names alone would miss two things: an extra object in the tree, and two elements of the
    // same name of which just one is exposed. Equal counts rule out both.
    QCOMPARE(elements.size(), expected.size());
}

struct heard_event {
    QString type, name;
    int detail1;
};

// Runs `actions` while the checker listens; what it heard.
QList<heard_event> listen_while(const std::function<void()> &actions, QString *error)
{
    QProcess checker;
    checker.start(QStringLiteral(QUORVEL_SYSTEM_PYTHON), {QStringLiteral(QUORVEL_ATSPI_TREE),
                                                          QString::number(QCoreApplication::applicationPid()),
                                                          QStringLiteral("--listen"), QStringLiteral("6")});
    // The checker prints a line "ready" when the actions may begin; acting earlier could lose
    // events. Reading the line here also takes it off the output, so that what remains at the end
    // is JSON alone.
    if (!scenario::wait_until([&] { return checker.canReadLine() || checker.state() == QProcess::NotRunning; }, 30000) ||
        checker.readLine().trimmed() != "ready") {
        *error = QStringLiteral("the listener did not start: ") + QString::fromLocal8Bit(checker.readAll());
        checker.kill();
        checker.waitForFinished();
        return {};
    }
    // The bridge learns of the new listener from the registry.
    scenario::wait(500);
    actions();
    if (!scenario::wait_until([&] { return checker.state() == QProcess::NotRunning; }, 30000)) {
        checker.kill();
        checker.waitForFinished();
        *error = QStringLiteral("the listener did not finish");
        return {};
    }
    const QJsonObject top = QJsonDocument::fromJson(checker.readAllStandardOutput()).object();
    QList<heard_event> heard;
    for (const QJsonValue &v : top.value(QStringLiteral("events")).toArray()) {
        const QJsonObject o = v.toObject();
        heard << heard_event{o.value(QStringLiteral("type")).toString(), o.value(QStringLiteral("name")).toString(),
                             o.value(QStringLiteral("detail1")).toInt()};
    }
    if (heard.isEmpty())
        *error = QStringLiteral("nothing heard: ") + QString::fromLocal8Bit(checker.readAllStandardError());
    return heard;
}

bool heard_of(const QList<heard_event> &heard, const QString &type_start, const QString &name)
{
    // The type is compared by its start, so an event whose type carries a further suffix matches
    // too; the name has to be equal.
    return std::any_of(heard.begin(), heard.end(),
                       [&](const heard_event &e) { return e.type.startsWith(type_start) && e.name == name; });
}

QString dump(const QList<heard_event> &heard)
{
    QStringList lines;
    for (const heard_event &e : heard)
        lines << QStringLiteral("%1 '%2' %3").arg(e.type, e.name).arg(e.detail1);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// One test drives the program through a whole session, because later steps build on earlier ones:
// connected first, then moved by keys, then taken screen by screen.
class TestAssistive : public QObject {
    Q_OBJECT
private slots:
    // A skip here skips the tests of the class, so a machine without the buses or the server
    // reports no failure. The database comes before its records, and the user before the settings
    // that name it.
    void initTestCase()
    {
        if (!bus_problem.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no accessibility bus: ") + bus_problem));
        if (!test_server_available())
            QSKIP("no test server (QUORVEL_TEST_SOCKET)");
        QVERIFY(create_tat_database(DATABASE));
        QVERIFY(scenario::insert_timed_records(DATABASE, 12, QDate::currentDate()));
        QVERIFY(scenario::create_reader(DATABASE, USER, PASSWORD));
        QVERIFY(scenario::write_settings(DATABASE, USER, PASSWORD));
    }

    void every_screen_read_by_a_screen_reader()
    {
        scenario::run([] {
            // Disconnected: the panel's texts and commands; "Disconnect" not enabled.
            check_screen(QStringLiteral("Main screen"));
            {
                QString error;
                const QList<node> elements = elements_of(read_tree(&error), QStringLiteral("Main screen"));
                const node *disconnect = named(elements, QStringLiteral("Disconnect"));
                QVERIFY(disconnect);
                QCOMPARE(disconnect->role, QStringLiteral("push button"));
                QVERIFY(!disconnect->states.contains(QStringLiteral("enabled")));
                const node *connect = named(elements, QStringLiteral("Connect"));
                QVERIFY(connect && connect->states.contains(QStringLiteral("enabled")));
                QCOMPARE(named(elements, QStringLiteral("Not connected"))->role, QStringLiteral("label"));
            }

            // "Connect" pressed through the tool, as a click: the connect dialog.
            scenario::on_next_dialog([](QWidget *dialog) { QTest::keyClick(dialog, Qt::Key_Return); });
            {
                // The press reaches the program while read_tree waits, so the dialog can open
                // during this call. That is why its answer is set up before.
                QString error;
                QVERIFY2(!read_tree(&error, QStringLiteral("Connect")).isEmpty(), qPrintable(error));
            }
            QVERIFY(scenario::wait_until([] { return scenario::texts().contains(QStringLiteral("Online")); }));
            check_screen(QStringLiteral("Main screen"));

            // The focus moved by keys and a new screen are told.
            {
                // With no element focused, the keys below start from a known place and the first
                // one causes a focus event.
                set_focused_element(nullptr); // "Connect" had it (pressed through the tool)
                QString error;
                const QList<heard_event> heard = listen_while(
                    [] {
                        scenario::window()->activateWindow();
                        scenario::key(Qt::Key_Tab);
                        // The pauses let one focus change go out before the next key replaces it.
                        scenario::wait(300);
                        scenario::key(Qt::Key_Right);
                        scenario::wait(300);
                        scenario::key(Qt::Key_Right);
                        scenario::key(Qt::Key_Return);
                        scenario::wait_until([] { return screen_machine().screen_state == SCREEN_REPORT; });
                        scenario::wait(300);
                    },
                    &error);
                QVERIFY2(!heard.isEmpty(), qPrintable(error));
                // The two raw data buttons are passed on the way; the second Right then reaches
                // the button that Return opens.
                QVERIFY2(heard_of(heard, QStringLiteral("object:state-changed:focused"), QStringLiteral("Hreqtest (raw datas)")),
                         qPrintable(dump(heard)));
                QVERIFY2(heard_of(heard, QStringLiteral("object:state-changed:focused"), QStringLiteral("Reqtest (raw data)")),
                         qPrintable(dump(heard)));
                // The drawn surface takes the name of the shown screen, so a new screen is heard
                // as a change of name.
                QVERIFY2(heard_of(heard, QStringLiteral("object:property-change:accessible-name"),
                                  QStringLiteral("Date range report")),
                         qPrintable(dump(heard)));
                scenario::key(Qt::Key_Escape);
                QVERIFY(scenario::wait_until([] { return screen_machine().screen_state == SCREEN_MAIN; }));
            }

            // Button text on the main screen, then the title of the screen it opens. They agree
            // here but are looked up in different places.
            const QList<QPair<QString, QString>> screens = {
                {QStringLiteral("Hreqtest (raw datas)"), QStringLiteral("Hreqtest (raw datas)")},
                {QStringLiteral("Reqtest (raw data)"), QStringLiteral("Reqtest (raw data)")},
                {QStringLiteral("Date range report"), QStringLiteral("Date range report")},
                {QStringLiteral("Alarms list"), QStringLiteral("Alarms list")},
            };
            for (const auto &[button, title] : screens) {
                QVERIFY(scenario::click_text(button));
                // Leaving the main screen is not enough: the table checked below needs the grid to
                // exist.
                QVERIFY(scenario::wait_until([] { return screen_machine().screen_state != SCREEN_MAIN && scenario::grid(); }));
                check_screen(title);
                QString error;
                // The whole tree is kept, because the grid is looked for in it and not among the
                // drawn elements.
                const QList<node> tree = read_tree(&error);
                const QList<node> elements = elements_of(tree, title);
                const node *back = named(elements, QStringLiteral("Back"));
                QVERIFY2(back && back->role == QStringLiteral("push button"), qPrintable(dump(elements)));
                const node *heading = named(elements, title);
                QVERIFY2(heading && heading->role == QStringLiteral("heading"), qPrintable(dump(elements)));
                // The grid: a table of the window, named after the screen.
                QVERIFY2(std::any_of(tree.begin(), tree.end(),
                                     [&](const node &n) { return n.role == QLatin1String("table") && n.name == title; }),
                         qPrintable(dump(tree)));
                if (title == QLatin1String("Date range report")) {
                    const node *compare = named(elements, QStringLiteral("Compare with the previous period"));
                    QVERIFY(compare && compare->role == QStringLiteral("check box"));
                    QVERIFY(!compare->states.contains(QStringLiteral("checked")));
                    QVERIFY(named(elements, QStringLiteral("GO")));
                    // Ticked through the tool.
                    QVERIFY(!read_tree(&error, QStringLiteral("Compare with the previous period")).isEmpty());
                    // The program's own flag is waited for first, then the tree is read anew,
                    // since the nodes in elements are a snapshot from before the press.
                    QVERIFY(scenario::wait_until([] { return report_compare(); }, 5000));
                    const QList<node> after = elements_of(read_tree(&error), title);
                    QVERIFY(named(after, QStringLiteral("Compare with the previous period"))->states.contains(QStringLiteral("checked")));
                }
                if (title == QLatin1String("Alarms list")) {
                    // The tests at risk's check box, ticked by default.
                    const node *risk = named(elements, QStringLiteral("Show tests at risk"));
                    QVERIFY2(risk && risk->role == QStringLiteral("check box"), qPrintable(dump(elements)));
                    QVERIFY(risk->states.contains(QStringLiteral("checked")));
                }
                scenario::key(Qt::Key_Escape);
                QVERIFY(scenario::wait_until([] { return screen_machine().screen_state == SCREEN_MAIN; }));
            }
        });
    }
};

// The order matters: buses and environment first, then the application, then the tests. The
// launcher is stopped only after the application is gone.
int main(int argc, char *argv[])
{
    prepare_test_environment();
    // The buses before the application: Qt's bridge looks for them as it starts.
    private_keyring buses;
    QProcess bus_launcher;
    bus = &buses;
    launcher = &bus_launcher;
    bus_problem = buses.start_bus();
    if (bus_problem.isEmpty()) {
        const QString path = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
        if (!QFile::exists(path)) {
            bus_problem = QStringLiteral("at-spi-bus-launcher is not installed (scripts/install-deps: at-spi2-core)");
        } else {
            bus_launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            bus_launcher.start(path, {QStringLiteral("--launch-immediately")});
            // Covers only the start of the program, not whether its bus already answers.
            if (!bus_launcher.waitForStarted(5000))
                bus_problem = QStringLiteral("at-spi-bus-launcher did not start");
        }
    }
    // Turns Qt's accessibility on even when no screen reader is reported as running. Qt looks at
    // it as the application starts, so it has to be set before.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    // An address inherited from the desktop would lead the bridge to that bus instead of the
    // private one.
    qunsetenv("AT_SPI_BUS_ADDRESS");
    int status = 0;
    {
        // The inner block ends the application while its bus is still there. status is declared
        // outside so that it outlives the block.
        QApplication app(argc, argv);
        app.setOrganizationName(QStringLiteral("wquorvel"));
        app.setApplicationName(QStringLiteral("quorvel"));
        TestAssistive tc;
        QTEST_SET_MAIN_SOURCE_PATH
        status = QTest::qExec(&tc, argc, argv);
    }
    // Asks first, then kills after 3 seconds; the last wait collects the process before its
    // QProcess is destroyed. A launcher that never started skips all of it.
    if (bus_launcher.state() != QProcess::NotRunning) {
        bus_launcher.terminate();
        if (!bus_launcher.waitForFinished(3000))
            bus_launcher.kill();
        bus_launcher.waitForFinished(3000);
    }
    return status;
}

#include "assistive_tree.moc"

// Figures of the demo data generator: time to write N historic records (default
// 1,000,000) and 2,000 current ones, and time to load them with LOAD DATA LOCAL
// INFILE through the command-line client, as the demo does.
// Needs a running server: QUORVEL_TEST_SOCKET (scripts/db-server start, then
// source build/test-db/env). Uses and drops the database `bench_tatgen`.
//   bench_tatgen [historic records]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Starts the program, feeds it the input and waits with no time limit. True means a normal exit
// with code 0. When the program started, output is filled even if it then failed; when it did not
// start, output is left untouched.
bool run(const QString &program, const QStringList &args, const QByteArray &input, QByteArray *output = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted())
        return false;
    p.write(input);
    // End of input is what makes the client finish; with the channel left open, the unlimited wait
    // below would not return.
    p.closeWriteChannel();
    p.waitForFinished(-1);
    if (output)
        *output = p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString records = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("1000000");
    const QString socket = qEnvironmentVariable("QUORVEL_TEST_SOCKET");
    if (socket.isEmpty()) {
        std::fprintf(stderr, "bench_tatgen: QUORVEL_TEST_SOCKET is not set\n");
        return 1;
    }
    // Found relative to this executable, so the working directory does not matter. It needs the
    // QCoreApplication above.
    const QString tatgen = QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/tatgen");
    QFile schema(QStringLiteral(QUORVEL_FIXTURES "/schema.sql"));
    if (!schema.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "bench_tatgen: cannot read %s\n", qPrintable(schema.fileName()));
        return 1;
    }
    // Holds the generated files and deletes them when it goes out of scope, so it has to live
    // until the load is over.
    QTemporaryDir out;
    const QStringList client = {"--no-defaults", "--socket=" + socket, "-uroot"};

    QElapsedTimer t;
    t.start();
    if (!run(tatgen, {"--historic", records, "--current", "2000", "--days", "60", "--out", out.path()}, {}))
        return 1;
    const double generate_s = double(t.nsecsElapsed()) / 1e9;
    const qint64 bytes = QFileInfo(out.filePath(QStringLiteral("hreqtest_tat.tsv"))).size();

    // Dropping first clears what an interrupted run left behind. This step falls between the two
    // timed ones and counts in neither.
    if (!run(QStringLiteral("mariadb"), client,
             "DROP DATABASE IF EXISTS bench_tatgen; CREATE DATABASE bench_tatgen CHARACTER SET utf8mb4;"
             " USE bench_tatgen; " + schema.readAll()))
        return 1;
    QFile load(out.filePath(QStringLiteral("load.sql")));
    if (!load.open(QIODevice::ReadOnly))
        return 1;
    // Restarted only now, so that creating the schema stays out of the load time.
    t.restart();
    if (!run(QStringLiteral("mariadb"), client + QStringList{"--local-infile=1", "bench_tatgen"}, load.readAll()))
        return 1;
    const double load_s = double(t.nsecsElapsed()) / 1e9;
    QByteArray count;
    // The count is taken before the drop in the same call, and -N leaves out the column heading so
    // that only the number is printed. The result of the call is ignored, as the timings are
    // already complete.
    run(QStringLiteral("mariadb"), client + QStringList{"-N"},
        "SELECT count(*) FROM bench_tatgen.hreqtest_tat; DROP DATABASE bench_tatgen;", &count);

    std::printf("historic records requested  %s\n", qPrintable(records));
    std::printf("historic records loaded     %s\n", count.trimmed().constData());
    std::printf("historic file size          %.1f MB\n", double(bytes) / 1e6);
    std::printf("generate (historic+current) %.2f s\n", generate_s);
    std::printf("load (LOAD DATA LOCAL)      %.2f s\n", load_s);
    // Sum of the two timed steps, not the wall time of the whole run.
    std::printf("total                       %.2f s\n", generate_s + load_s);
    return 0;
}

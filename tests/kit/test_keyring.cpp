// The two password stores against a real keyring on a private bus: where each
// password_store value puts the password and reads it from, a password saved
// in the file before the keyring ran, and no bus, a bus without a keyring or a
// frozen one ending in the file within the bounds. The slots run in order: no
// bus, then the bus alone, then the keyring on it.
#include "kit/keyring.h"
#include "kit/settings.h"
#include "tests/support/privatekeyring.h"
#include "tests/support/testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSettings>

namespace {
const QString SERVER = QStringLiteral("lis-db1:3306,lis-replica:3306");
const QString USER = QStringLiteral("reader");

void set_account(const QString &server, const QString &user)
{
    write_setting("wkvx", "server", server);
    write_setting("wkvx", "username", user);
}

// The password as the settings file holds it; empty when it holds none.
QString file_value()
{
    return QSettings(settings_file_path(), QSettings::IniFormat).value("wkvx/password").toString();
}

QByteArray file_bytes()
{
    QFile file(settings_file_path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The keyring's password of the account, "<absent>" or "<failed: ...>".
QString keyring_value(const QString &server = SERVER, const QString &user = USER)
{
    QString password, reason;
    switch (keyring_read(server, user, &password, &reason)) {
    case keyring_outcome::found: return password;
    case keyring_outcome::absent: return QStringLiteral("<absent>");
    case keyring_outcome::failed: break;
    }
    return QStringLiteral("<failed: %1>").arg(reason);
}

// The password written to the file alone, as before any keyring.
void file_holds(const QString &password)
{
    write_setting("wkvx", "password_store", "file");
    QVERIFY(write_password(password));
    QSettings settings(settings_file_path(), QSettings::IniFormat);
    settings.remove("wkvx/password_store");
}
} // namespace

class TestKeyring : public QObject {
    Q_OBJECT
    private_keyring session;

private slots:
    void init()
    {
        QFile::remove(settings_file_path());
        set_account(SERVER, USER);
    }

    void no_bus_means_the_file_data()
    {
        QTest::addColumn<bool>("address_set");
        QTest::newRow("no bus address") << false;
        QTest::newRow("bus socket missing") << true;
    }

    void no_bus_means_the_file()
    {
        QFETCH(bool, address_set);
        const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        QTemporaryDir empty_runtime;
        if (!address_set) {
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
            qputenv("XDG_RUNTIME_DIR", empty_runtime.path().toUtf8());
        }
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!keyring_available());
        QVERIFY2(clock.elapsed() < KEYRING_CHECK_MS, qPrintable(QString::number(clock.elapsed())));

        // Unset: the file, as before the keyring existed, without a word.
        QString notice;
        QVERIFY(write_password(QStringLiteral("file secret"), &notice));
        QCOMPARE(notice, QString());
        QVERIFY(file_value().startsWith("qv1:"));
        QCOMPARE(read_password(&notice), QStringLiteral("file secret"));
        QCOMPARE(notice, QString());

        // Chosen, and none running: nothing written, the file's password kept
        // and still read, and both say why.
        write_setting("wkvx", "password_store", "keyring");
        QVERIFY(!write_password(QStringLiteral("lost?"), &notice));
        QVERIFY2(notice.contains("no keyring is running"), qPrintable(notice));
        notice.clear();
        QCOMPARE(read_password(&notice), QStringLiteral("file secret"));
        QVERIFY2(notice.contains("no keyring is running"), qPrintable(notice));

        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        qputenv("XDG_RUNTIME_DIR", runtime);
    }

    // The bus alone: nothing answers for the keyring; the password saved now
    // is the one the next slot finds when the keyring has appeared.
    void bus_without_keyring_means_the_file()
    {
        const QString failed = session.start_bus();
        if (!failed.isEmpty())
            QSKIP(qPrintable(failed));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!keyring_available());
        QVERIFY2(clock.elapsed() < KEYRING_CHECK_MS, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(write_password(QStringLiteral("saved before the keyring")));
        QVERIFY(file_value().startsWith("qv1:"));
    }

    void file_password_still_read_when_a_keyring_appears()
    {
        file_holds(QStringLiteral("saved before the keyring"));
        const QString failed = session.start_keyring();
        if (!failed.isEmpty())
            QSKIP(qPrintable(failed));
        QVERIFY(keyring_available());
        QCOMPARE(keyring_value(), QStringLiteral("<absent>"));

        // password_store unset: the keyring is the store, and the file's
        // password is used, not lost.
        QString notice;
        QCOMPARE(read_password(&notice), QStringLiteral("saved before the keyring"));
        QCOMPARE(notice, QString());

        // The next save moves it: into the keyring, then out of the file.
        QVERIFY(write_password(QStringLiteral("saved with the keyring"), &notice));
        QCOMPARE(notice, QString());
        QCOMPARE(keyring_value(), QStringLiteral("saved with the keyring"));
        QCOMPARE(file_value(), QString());
        QVERIFY(!file_bytes().contains("saved with the keyring"));
        QCOMPARE(read_password(), QStringLiteral("saved with the keyring"));
    }

    void both_stores_data()
    {
        QTest::addColumn<QString>("store"); // "<unset>": no key at all
        QTest::addColumn<bool>("in_keyring");
        QTest::addColumn<QString>("notice");
        QTest::newRow("unset") << "<unset>" << true << "";
        QTest::newRow("keyring") << "keyring" << true << "";
        QTest::newRow("keyring, typed loosely") << " Keyring " << true << "";
        QTest::newRow("file") << "file" << false << "";
        QTest::newRow("empty") << "" << true << "";
        QTest::newRow("malformed") << "wallet" << true << "\"wallet\" is unknown (use keyring or file)";
    }

    void both_stores()
    {
        QFETCH(QString, store);
        QFETCH(bool, in_keyring);
        QFETCH(QString, notice);
        if (!keyring_available())
            QSKIP("no keyring (see file_password_still_read_when_a_keyring_appears)");
        if (store != QLatin1String("<unset>"))
            write_setting("wkvx", "password_store", store);
        // What an earlier choice left behind in the other store.
        QString reason;
        QVERIFY(keyring_write(SERVER, USER, QStringLiteral("left in the keyring"), &reason));
        file_holds(QStringLiteral("left in the file"));
        if (store != QLatin1String("<unset>"))
            write_setting("wkvx", "password_store", store);

        const QString secret = QStringLiteral("Qv-pässwort 7");
        QString said;
        QVERIFY(write_password(secret, &said));
        QVERIFY2(notice.isEmpty() ? said.isEmpty() : said.contains(notice), qPrintable(said));
        QCOMPARE(read_password(), secret);
        if (in_keyring) {
            QCOMPARE(keyring_value(), secret);
            QCOMPARE(file_value(), QString());
        } else {
            // Today's file, exactly: protected, and the keyring untouched.
            QVERIFY(file_value().startsWith("qv1:"));
            QCOMPARE(keyring_value(), QStringLiteral("left in the keyring"));
        }
        QVERIFY(!file_bytes().contains(secret.toUtf8()));
        QVERIFY(!file_bytes().contains("left in the keyring"));
        QVERIFY(keyring_clear(SERVER, USER, &reason));
    }

    // Each server and user has its own item; an empty password is kept as such.
    void accounts_do_not_clash()
    {
        if (!keyring_available())
            QSKIP("no keyring");
        const QList<QStringList> accounts = {
            {SERVER, USER, "first"}, {"lis-db1:3306", USER, "second"}, {SERVER, "admin", "third"}, {"/run/db.sock", "nobody", ""}};
        for (const QStringList &a : accounts) {
            set_account(a[0], a[1]);
            QVERIFY(write_password(a[2]));
        }
        for (const QStringList &a : accounts) {
            set_account(a[0], a[1]);
            QCOMPARE(read_password(), a[2]);
            QCOMPARE(keyring_value(a[0], a[1]), a[2]);
        }
        QString reason;
        for (const QStringList &a : accounts)
            QVERIFY(keyring_clear(a[0], a[1], &reason));
        QCOMPARE(keyring_value(), QStringLiteral("<absent>"));
    }

    // A keyring that does not answer (left at an unlock prompt, or frozen) ends
    // the read within its bound, with the file's password and the reason.
    void frozen_keyring_is_bounded()
    {
        if (!keyring_available())
            QSKIP("no keyring");
        file_holds(QStringLiteral("the file's"));
        session.freeze_keyring(true);
        QElapsedTimer clock;
        clock.start();
        QString notice;
        const QString password = read_password(&notice);
        const qint64 took = clock.elapsed();
        session.freeze_keyring(false);
        QCOMPARE(password, QStringLiteral("the file's"));
        QVERIFY2(notice.contains("did not answer within"), qPrintable(notice));
        QVERIFY2(took < KEYRING_CALL_MS + KEYRING_CHECK_MS + 2000, qPrintable(QString::number(took)));
    }

    void frozen_bus_is_bounded()
    {
        if (!keyring_available())
            QSKIP("no keyring");
        file_holds(QStringLiteral("the file's"));
        session.freeze_bus(true);
        QElapsedTimer clock;
        clock.start();
        QString notice;
        const QString password = read_password(&notice);
        const qint64 took = clock.elapsed();
        session.freeze_bus(false);
        QCOMPARE(password, QStringLiteral("the file's"));
        QCOMPARE(notice, QString());
        QVERIFY2(took < KEYRING_CHECK_MS + 1000, qPrintable(QString::number(took)));
        QVERIFY(keyring_available());
    }
};

QUORVEL_TEST_MAIN(TestKeyring)
#include "test_keyring.moc"

// The language of the messages, read from the environment as gettext reads
// it, and the translators it installs: French from the built catalogue,
// Qt's own French beside it, the English texts inside a source_texts_scope.
#include "kit/translation.h"
#include "tests/support/testsupport.h"

#include <QCoreApplication>

namespace {

// A null value removes the variable, while an empty but non-null one, such as QByteArray(""),
// leaves it present with an empty value. The cases below need both.
void set(const char *name, const QByteArray &value)
{
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

} // namespace

// Each test sets all four variables before it calls the code, so neither the calling shell nor the
// test before it decides the result.
class TestTranslation : public QObject {
    Q_OBJECT
private slots:
    void languages_data()
    {
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<QByteArray>("lc_all");
        QTest::addColumn<QByteArray>("lc_messages");
        QTest::addColumn<QByteArray>("lang");
        QTest::addColumn<QStringList>("wanted");
        // Default-constructed, hence null: set() takes the variable out of the environment.
        const QByteArray unset;
        // A locale gives its name without the codeset, then the bare language: fr_FR.UTF-8 becomes
        // fr_FR, fr.
        QTest::newRow("LANG") << unset << unset << unset << QByteArray("fr_FR.UTF-8") << QStringList{"fr_FR", "fr"};
        QTest::newRow("LC_MESSAGES over LANG") << unset << unset << QByteArray("fr_CA.UTF-8") << QByteArray("en_US.UTF-8")
                                               << QStringList{"fr_CA", "fr"};
        QTest::newRow("LC_ALL over both") << unset << QByteArray("de_DE@euro") << QByteArray("fr_FR") << QByteArray("fr_FR")
                                          << QStringList{"de_DE", "de"};
        // The entries of LANGUAGE expand in turn, ahead of the locale's own: fr has no country and
        // stands alone, en_GB adds en, then LANG gives de_DE and de.
        QTest::newRow("LANGUAGE first") << QByteArray("fr:en_GB") << unset << unset << QByteArray("de_DE.UTF-8")
                                        << QStringList{"fr", "en_GB", "en", "de_DE", "de"};
        // LC_ALL makes C the locale in force, so the list is empty although LANGUAGE and LANG both
        // name French.
        QTest::newRow("LANGUAGE ignored under C") << QByteArray("fr") << QByteArray("C") << unset << QByteArray("fr_FR")
                                                  << QStringList{};
        QTest::newRow("empty is unset") << QByteArray("") << QByteArray("") << QByteArray("") << QByteArray("fr_BE.UTF-8")
                                        << QStringList{"fr_BE", "fr"};
        QTest::newRow("POSIX") << unset << unset << unset << QByteArray("POSIX") << QStringList{};
        QTest::newRow("nothing") << unset << unset << unset << unset << QStringList{};
    }

    void languages()
    {
        QFETCH(QByteArray, language);
        QFETCH(QByteArray, lc_all);
        QFETCH(QByteArray, lc_messages);
        QFETCH(QByteArray, lang);
        QFETCH(QStringList, wanted);
        set("LANGUAGE", language);
        set("LC_ALL", lc_all);
        set("LC_MESSAGES", lc_messages);
        set("LANG", lang);
        QCOMPARE(message_languages(), wanted);
    }

    // English asked for before French: the source texts, no translator.
    void english_first()
    {
        set("LANGUAGE", "en_GB:fr");
        set("LC_ALL", QByteArray());
        set("LC_MESSAGES", QByteArray());
        set("LANG", "fr_FR.UTF-8");
        QCOMPARE(install_translations(), QString());
        // translate() returns its source text when no installed translator knows it. Qt Test runs
        // the slots in declaration order, so french_installed() has not yet added its translators
        // here.
        QCOMPARE(QCoreApplication::translate("strings", "Date range report"), QStringLiteral("Date range report"));
    }

    // Last: it installs the French translators in this application object.
    void french_installed()
    {
        set("LANGUAGE", QByteArray());
        set("LC_ALL", QByteArray());
        set("LC_MESSAGES", QByteArray());
        set("LANG", "fr_FR.UTF-8");
        // Only the start is compared, so a plain fr and a fr_FR both pass.
        QVERIFY(install_translations().startsWith(QLatin1String("fr")));
        QCOMPARE(QCoreApplication::translate("strings", "Date range report"), QString::fromUtf8("Rapport par p\u00e9riode"));
        // Qt's own, from qt6-translations-l10n.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuler"));
        {
            const source_texts_scope english;
            QCOMPARE(QCoreApplication::translate("strings", "Date range report"), QStringLiteral("Date range report"));
            {
                // This scope ends while the outer one is still alive. The English text expected
                // after it shows that the end of an inner scope must not bring French back; only
                // the end of the outer one does.
                const source_texts_scope nested;
            }
            QCOMPARE(QCoreApplication::translate("strings", "Alarms list"), QStringLiteral("Alarms list"));
        }
        QCOMPARE(QCoreApplication::translate("strings", "Alarms list"), QStringLiteral("Liste des alarmes"));
        // Once per application object.
        QVERIFY(install_translations().startsWith(QLatin1String("fr")));
    }
};

QUORVEL_TEST_MAIN(TestTranslation)
#include "test_translation.moc"

/*
 * Picks the message language from the environment, loads its translators and installs them in the
 * application object. message_languages gives the candidates in order and translation_folders the
 * places to look; install_translations takes the first candidate whose file loads and keeps the
 * outcome in the one installed_translators state. source_texts_scope works on that same state: it
 * takes the program's translator out and puts it back, so the count of living scopes has to
 * outlast a change of language.
 */
#include "kit/translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace {

// The application object the translators were installed in, and them.
struct installed_translators {
    // Turns null by itself when the application object is destroyed. The translators are its
    // children and die with it, so own and qt may be used only while this is set.
    QPointer<QCoreApplication> application;
    QTranslator *own = nullptr;
    QTranslator *qt = nullptr;
    QString language;
    QStringList asked; // the languages they were chosen from
    int english_scopes = 0; // source_texts_scope alive
};
installed_translators &installed()
{
    static installed_translators state;
    return state;
}

QString environment(const char *name)
{
    return qEnvironmentVariable(name).trimmed();
}

// "fr_FR.UTF-8@euro" -> "fr_FR".
QString locale_name(QString name)
{
    name = name.section(QLatin1Char('@'), 0, 0).section(QLatin1Char('.'), 0, 0);
    return name.replace(QLatin1Char('-'), QLatin1Char('_'));
}

// Appends "fr_CA" and then "fr" for the entry "fr_CA.UTF-8". A plain "fr" gives both names alike
// and the second is dropped as already listed, so a language named twice keeps its first, better
// place.
void add_language(QStringList &list, const QString &entry)
{
    const QString name = locale_name(entry);
    if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX"))
        return;
    for (const QString &n : {name, name.section(QLatin1Char('_'), 0, 0)})
        if (!n.isEmpty() && !list.contains(n))
            list.append(n);
}

} // namespace

QStringList message_languages()
{
    QString locale = environment("LC_ALL");
    if (locale.isEmpty())
        locale = environment("LC_MESSAGES");
    if (locale.isEmpty())
        locale = environment("LANG");
    const QString name = locale_name(locale);
    QStringList list;
    if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX"))
        return list;
    for (const QString &entry : environment("LANGUAGE").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        add_language(list, entry);
    add_language(list, locale);
    return list;
}

QStringList translation_folders()
{
    QStringList folders;
    if (QCoreApplication::instance())
        folders << QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../share/quorvel/translations"));
#ifdef QUORVEL_INSTALLED_TRANSLATIONS
    folders << QStringLiteral(QUORVEL_INSTALLED_TRANSLATIONS);
#endif
#ifdef QUORVEL_BUILD_TRANSLATIONS
    folders << QStringLiteral(QUORVEL_BUILD_TRANSLATIONS);
#endif
    return folders;
}

QString install_translations()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return QString();
    installed_translators &state = installed();
    const QStringList asked = message_languages();
    if (state.application == application && state.asked == asked)
        return state.language;
    // Another application object, or the environment asks for another language.
    if (state.application == application) {
        // Only for the same application object: with another one the old translators went with
        // their parent, and the pointers are forgotten, not deleted.
        for (QTranslator *t : {state.own, state.qt})
            if (t) {
                QCoreApplication::removeTranslator(t);
                delete t;
            }
    }
    // The reset below puts the count at 0; a scope still alive would then take it to -1 at its end
    // and never put the translator back.
    const int scopes = state.english_scopes;
    state = installed_translators{};
    state.application = application;
    state.asked = asked;
    state.english_scopes = scopes;
    for (const QString &language : asked) {
        // English is the source texts' language: asked for before any
        // other, it is what is shown.
        if (language == QLatin1String("en") || language.startsWith(QLatin1String("en_")))
            break;
        auto own = new QTranslator(application);
        bool loaded = false;
        for (const QString &folder : translation_folders())
            if ((loaded = own->load(QStringLiteral("quorvel_") + language, folder)))
                break;
        if (!loaded) {
            delete own;
            continue;
        }
        // Inside a scope the translator is only remembered; the destructor of the last scope
        // installs it.
        if (state.english_scopes == 0)
            QCoreApplication::installTranslator(own);
        state.own = own;
        state.language = language;
        // Qt's own texts (buttons, the file and print dialogs), where Qt has them.
        auto qt = new QTranslator(application);
        if (qt->load(QStringLiteral("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(qt);
            state.qt = qt;
        } else {
            // Without Qt's file the program's own texts are still translated, and state.qt stays
            // null.
            delete qt;
        }
        break;
    }
    return state.language;
}

source_texts_scope::source_texts_scope()
{
    installed_translators &state = installed();
    // Only the outermost scope touches the translator, as the count goes from 0 to 1 here and from
    // 1 to 0 in the destructor.
    if (state.english_scopes++ == 0 && state.application && state.own)
        QCoreApplication::removeTranslator(state.own);
}

source_texts_scope::~source_texts_scope()
{
    installed_translators &state = installed();
    if (--state.english_scopes == 0 && state.application && state.own)
        QCoreApplication::installTranslator(state.own);
}

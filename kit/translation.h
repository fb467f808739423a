#pragma once
// The translators of the running application: Quorvel's own texts
// (quorvel_<language>.qm) and Qt's (qtbase_<language>.qm, its dialogs and
// buttons), for the language of the messages' locale.
#include <QString>
#include <QStringList>

// The languages asked for, best first, as gettext reads them: LC_ALL, else
// LC_MESSAGES, else LANG names the messages' locale; when it is neither empty,
// "C" nor "POSIX", LANGUAGE (a colon-separated list) comes first. Each entry
// gives its full name and then its language alone ("fr_CA", "fr"); the
// English source texts need none.
QStringList message_languages();

// Installs the translators of the first language with a Quorvel translation
// (and Qt's own of that language) in the current application object, unless
// English comes first; again only for another application object or another
// language asked; nothing without an application object. Returns that language's name,
// or an empty text for the English source texts.
QString install_translations();

// Where quorvel_*.qm are looked for: beside the program's installed data
// (../share/quorvel/translations from the executable), the installed prefix's,
// then the build tree's.
QStringList translation_folders();

// While one lives, QCoreApplication::translate gives Quorvel's English source
// texts (its translator is set aside; Qt's own stays): what is written for
// machines, the same whatever the user's language. Scopes nest.
class source_texts_scope {
public:
    source_texts_scope();
    ~source_texts_scope();
    source_texts_scope(const source_texts_scope &) = delete;
    source_texts_scope &operator=(const source_texts_scope &) = delete;
};

// The test environment alone (no database), for tests that link no db/.
#include "tests/support/testsupport.h"

namespace {
QTemporaryDir *config_dir = nullptr;
} // namespace

void prepare_test_environment()
{
    config_dir = new QTemporaryDir();
    qputenv("XDG_CONFIG_HOME", config_dir->path().toUtf8());
    // No test reaches the desktop's own bus and keyring: this address leads
    // nowhere, and the keyring tests start a bus of their own.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + config_dir->path().toUtf8() + "/no-session-bus");
    // The English source texts and the C locale's forms, whatever the desktop's
    // language, unless a test asks for a language (QUORVEL_TEST_LANG=fr_FR.UTF-8).
    for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_TIME", "LC_NUMERIC"})
        qunsetenv(name);
    const QByteArray language = qgetenv("QUORVEL_TEST_LANG");
    qputenv("LANG", language.isEmpty() ? QByteArray("C.UTF-8") : language);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

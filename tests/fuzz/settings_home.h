#pragma once
// Points the settings store of a fuzz target at a private folder (on a memory
// file system when there is one), kept for the whole run.
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

namespace fuzz {

inline void use_private_settings()
{
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    static QTemporaryDir home(base + QStringLiteral("/quorvel-fuzz-XXXXXX"));
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    QCoreApplication::setOrganizationName(QStringLiteral("wquorvel"));
    QCoreApplication::setApplicationName(QStringLiteral("quorvel"));
}

} // namespace fuzz

// glib's headers use Qt's keywords (signals) as names: they come before Qt's.
#include <libsecret/secret.h>

#include "kit/keyring.h"

#include <QByteArray>
#include <QFileInfo>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <QCoreApplication>

namespace {

const char *const SECRET_SERVICE_NAME = "org.freedesktop.secrets";

// Lookup, store and clear share this one schema, and the attribute names they pass must match the
// ones listed here. Being static, it outlives each call that is given its address.
const SecretSchema *password_schema()
{
    static const SecretSchema schema = {
        "org.quorvel.Password",
        SECRET_SCHEMA_NONE,
        {
            {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// A cancellable that cancels itself after the given time. The synchronous
// calls run their own main loop, so the clock is a thread of its own.
class deadline {
public:
    // The clock thread sleeps until the destructor sets m_done or the time runs out, and cancels
    // only in the second case.
    explicit deadline(int ms) : m_cancellable(g_cancellable_new())
    {
        m_clock = std::thread([this, ms] {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The wait returns the value of m_done, so false means the time ran out. Testing the
            // flag also covers a destructor that ran before the wait began, whose wake-up would
            // otherwise be missed.
            if (!m_done_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_done; }))
                g_cancellable_cancel(m_cancellable);
        });
    }
    // The order matters: the flag is set under the lock, the thread is woken and joined, and only
    // then is the cancellable released, because the thread may use it until it ends.
    ~deadline()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_done_cv.notify_all();
        m_clock.join();
        g_object_unref(m_cancellable);
    }
    deadline(const deadline &) = delete;
    deadline &operator=(const deadline &) = delete;

    GCancellable *cancellable() const { return m_cancellable; }
    bool expired() const { return g_cancellable_is_cancelled(m_cancellable); }

private:
    GCancellable *m_cancellable;
    std::mutex m_mutex;
    std::condition_variable m_done_cv;
    bool m_done = false;
    std::thread m_clock;
};

// The reason of a failed call; the error is freed.
QString reason_of(GError *error, const deadline &limit, int ms)
{
    // The deadline is tested first because a cancelled call also returns an error, whose message
    // would speak of a cancellation and not of the time. Whole seconds are shown: 2500 ms reads as
    // 2 s.
    QString text;
    if (limit.expired())
        text = QCoreApplication::translate("keyring", "the keyring did not answer within %1 s").arg(ms / 1000);
    else if (error)
        text = QString::fromUtf8(error->message);
    else
        text = QCoreApplication::translate("keyring", "the keyring refused the request");
    if (error)
        g_error_free(error);
    return text;
}

// Whether the session bus can be reached without starting one: GLib would
// otherwise try to launch a bus of its own when the address is unset.
bool session_bus_configured()
{
    // Either the address variable is set, or a socket named "bus" exists in the runtime directory,
    // where GLib looks next.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
}

QByteArray account_label(const QString &server, const QString &user)
{
    // Both values go in with one call, so a "%2" inside a user name is kept as text and not
    // replaced by the server.
    return QStringLiteral("Quorvel password for %1 on %2").arg(user, server).toUtf8();
}

} // namespace

// Tells whether a secret service is running at this moment. Each failure on the way, from no bus
// to no reply in time, counts as not available and gives no reason.
bool keyring_available()
{
    if (!session_bus_configured())
        return false;
    // One deadline covers both the connection and the question, so together they share
    // KEYRING_CHECK_MS.
    deadline limit(KEYRING_CHECK_MS);
    GError *error = nullptr;
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, limit.cancellable(), &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    // The shared connection would otherwise end the process when the bus goes.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    // The bus itself answers this, so no keyring is started or unlocked by asking. A service that
    // is installed but not yet running gives false.
    GVariant *reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", SECRET_SERVICE_NAME), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
        KEYRING_CHECK_MS, limit.cancellable(), &error);
    g_object_unref(bus);
    if (!reply) {
        g_clear_error(&error);
        return false;
    }
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

keyring_outcome keyring_read(const QString &server, const QString &user, QString *password, QString *reason)
{
    // Cleared first, so that a caller's older password does not remain after an absent or failed
    // outcome.
    password->clear();
    const QByteArray server_text = server.toUtf8();
    const QByteArray user_text = user.toUtf8();
    deadline limit(KEYRING_CALL_MS);
    GError *error = nullptr;
    gchar *secret = secret_password_lookup_sync(password_schema(), limit.cancellable(), &error, "server",
                                                server_text.constData(), "user", user_text.constData(), nullptr);
    // A null secret alone does not tell a failure from a missing entry: the error is tested first,
    // and null without an error means that nothing is stored for this server and user.
    if (error) {
        if (secret)
            secret_password_free(secret);
        *reason = reason_of(error, limit, KEYRING_CALL_MS);
        return keyring_outcome::failed;
    }
    if (!secret)
        return keyring_outcome::absent;
    *password = QString::fromUtf8(secret);
    secret_password_free(secret); // wipes the copy
    return keyring_outcome::found;
}

bool keyring_write(const QString &server, const QString &user, const QString &password, QString *reason)
{
    const QByteArray server_text = server.toUtf8();
    const QByteArray user_text = user.toUtf8();
    QByteArray secret = password.toUtf8();
    deadline limit(KEYRING_CALL_MS);
    GError *error = nullptr;
    const gboolean stored = secret_password_store_sync(
        password_schema(), SECRET_COLLECTION_DEFAULT, account_label(server, user).constData(), secret.constData(),
        limit.cancellable(), &error, "server", server_text.constData(), "user", user_text.constData(), nullptr);
    // The UTF-8 copy made here is overwritten before the result is looked at, so success and
    // failure both pass through it. The caller's QString is left as it is.
    if (!secret.isEmpty())
        secret.fill('\0');
    if (!stored || error) {
        *reason = reason_of(error, limit, KEYRING_CALL_MS);
        return false;
    }
    return true;
}

bool keyring_clear(const QString &server, const QString &user, QString *reason)
{
    const QByteArray server_text = server.toUtf8();
    const QByteArray user_text = user.toUtf8();
    deadline limit(KEYRING_CALL_MS);
    GError *error = nullptr;
    // The returned flag only says whether something was removed, so it is not used: clearing a
    // password that was never stored counts as success.
    secret_password_clear_sync(password_schema(), limit.cancellable(), &error, "server", server_text.constData(),
                               "user", user_text.constData(), nullptr);
    if (error) {
        *reason = reason_of(error, limit, KEYRING_CALL_MS);
        return false;
    }
    return true;
}

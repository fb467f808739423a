#include "db/authgate.h"

#include "db/session.h"
#include "res/strings.h"

#include <cstdarg>
#include <cstring>
#include <errmsg.h>
#include <mysql/plugin_auth.h>

// The client plugin interface (Debian's mysql/client_plugin.h includes a
// header the package does not ship): an authentication plugin's layout and
// its registration.
extern "C" {
struct st_mysql_client_plugin;
struct st_mysql_client_plugin *STDCALL mysql_client_register_plugin(struct st_mysql *mysql,
                                                                    struct st_mysql_client_plugin *plugin);
}

namespace {

constexpr int AUTHENTICATION_PLUGIN = 2;
constexpr unsigned AUTHENTICATION_INTERFACE_VERSION = 0x0100;

struct authentication_plugin {
    int type;
    unsigned interface_version;
    const char *name;
    const char *author;
    const char *desc;
    unsigned version[3];
    const char *license;
    void *mysql_api;
    int (*init)(char *, size_t, int, va_list);
    int (*deinit)();
    int (*options)(const char *option, const void *);
    int (*authenticate_user)(MYSQL_PLUGIN_VIO *vio, MYSQL *mysql);
};

constexpr const char *GATE_NAME = "quorvel_gate";
constexpr const char *MODE_KEY = "quorvel_tls_mode";
// The gate's refusals (client error numbers and texts).
constexpr unsigned REFUSED_NO_TLS = CR_SSL_CONNECTION_ERROR;
constexpr const char *NO_TLS_OFFERED = "refused: the server offers no TLS";
constexpr const char *NOT_ENCRYPTED = "refused: the connection is not encrypted";
constexpr unsigned REFUSED_CLEAR_TEXT = CR_PLUGIN_NOT_ALLOWED;
// The authentication methods a connection without encryption may be switched
// to: every one of the library's except those that send the password itself
// (mysql_clear_password, and dialog, which sends what it is asked in clear).
constexpr const char *HASHED_METHODS = "quorvel_gate,mysql_native_password,mysql_old_password,client_ed25519,"
                                       "caching_sha2_password,sha256_password,auth_gssapi_client,parsec";

const int MODES[3] = {TLS_PREFERRED, TLS_REQUIRED, TLS_VERIFY};

void set_error(MYSQL *m, unsigned number, const char *text)
{
    m->net.last_errno = number;
    std::strncpy(m->net.last_error, text, sizeof m->net.last_error - 1);
    m->net.last_error[sizeof m->net.last_error - 1] = '\0';
    std::strcpy(m->net.sqlstate, "HY000");
}

// The first method of every connection. The server does not know it and asks
// for the account's own method, which the library then runs; the gate's one
// packet (the client's handshake answer, with no password data) is where the
// library starts TLS when the server offers it.
int gate_authenticate(MYSQL_PLUGIN_VIO *vio, MYSQL *m)
{
    void *mode_data = nullptr;
    mysql_get_optionv(m, MARIADB_OPT_USERDATA, const_cast<char *>(MODE_KEY), &mode_data);
    const int mode = mode_data ? *static_cast<const int *>(mode_data) : TLS_REQUIRED;
    if (mode != TLS_PREFERRED && !(m->server_capabilities & CLIENT_SSL)) {
        // Nothing is sent: not even the user name.
        set_error(m, REFUSED_NO_TLS, NO_TLS_OFFERED);
        return CR_ERROR;
    }
    if (vio->write_packet(vio, nullptr, 0))
        return CR_ERROR;
    if (!mysql_get_ssl_cipher(m)) {
        if (mode != TLS_PREFERRED) {
            set_error(m, REFUSED_NO_TLS, NOT_ENCRYPTED);
            return CR_ERROR;
        }
        mysql_optionsv(m, MARIADB_OPT_RESTRICTED_AUTH, HASHED_METHODS);
    } else {
        mysql_optionsv(m, MARIADB_OPT_RESTRICTED_AUTH, nullptr);
    }
    return CR_OK;
}

authentication_plugin gate_plugin = {
    AUTHENTICATION_PLUGIN,
    AUTHENTICATION_INTERFACE_VERSION,
    GATE_NAME,
    "Quorvel",
    "Sends nothing of the credentials before the connection is as encrypted as required",
    {1, 0, 0},
    "GPL",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    gate_authenticate,
};

} // namespace

void set_auth_gate(MYSQL *m, int tls_mode)
{
    // Registered once per initialisation of the library (ending it forgets
    // its plugins); a second registration only fails.
    mysql_client_register_plugin(m, reinterpret_cast<st_mysql_client_plugin *>(&gate_plugin));
    const int *mode = &MODES[tls_mode == TLS_PREFERRED ? 0 : tls_mode == TLS_VERIFY ? 2 : 1];
    mysql_optionsv(m, MARIADB_OPT_USERDATA, const_cast<char *>(MODE_KEY), const_cast<int *>(mode));
    mysql_optionsv(m, MYSQL_DEFAULT_AUTH, GATE_NAME);
    // Until the gate has seen the connection, no clear-text method either.
    mysql_optionsv(m, MARIADB_OPT_RESTRICTED_AUTH, HASHED_METHODS);
}

QString auth_gate_refusal(MYSQL *m)
{
    const unsigned number = mysql_errno(m);
    if (number == REFUSED_NO_TLS &&
        (std::strcmp(mysql_error(m), NO_TLS_OFFERED) == 0 || std::strcmp(mysql_error(m), NOT_ENCRYPTED) == 0))
        return resource_text(STR_NO_ENCRYPTION_OFFERED);
    if (number == REFUSED_CLEAR_TEXT)
        return resource_text(STR_CLEAR_PASSWORD_REFUSED);
    return QString();
}

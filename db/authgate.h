#pragma once
// What a connection may send before it is encrypted. Every connection of the
// session (and the one that cancels) authenticates first through a gate of
// ours: it sends nothing at all when the TLS mode needs encryption and the
// server offers none, and on a connection left unencrypted it lets the server
// switch only to authentication methods that never send the password in clear.
#include <QString>
#include <mysql.h>

// Sets the gate on m for the TLS mode (TLS_PREFERRED, _REQUIRED or _VERIFY),
// before connecting; it holds for the library's reconnections too.
void set_auth_gate(MYSQL *m, int tls_mode);
// Why the gate refused the last connect on m, for the user; empty when it did
// not.
QString auth_gate_refusal(MYSQL *m);

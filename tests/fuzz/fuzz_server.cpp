// Server texts: parse_server against patterns written from the forms a user
// may type: an absolute socket path, "[address]" or "[address]:port",
// "host:port" (one ':' only, host not starting with '['), otherwise the whole
// text as the host. A port is one to five digits worth 1 to 65535.
// server_text_fault accepts exactly the sound texts: a socket path, a host
// without ':' or brackets, "host:port" with a sound port, "[IPv6]" or
// "[IPv6]:port", or a bare IPv6 address (several ':', no brackets).
#include "db/session.h"
#include "tests/fuzz/fuzz.h"

#include <QByteArray>
#include <QString>
#include <arpa/inet.h>
#include <regex>

namespace {

struct expected_address {
    std::string host;
    unsigned port = 0;
    std::string socket;
};

bool port_value(const std::string &digits, unsigned *port)
{
    if (digits.empty())
        return true; // no port given
    const unsigned long n = std::stoul(digits);
    if (n < 1 || n > 65535)
        return false;
    *port = unsigned(n);
    return true;
}

expected_address reference_server(const std::string &s)
{
    static const std::regex bracketed(R"(\[([^\]]+)\](?::([0-9]{1,5}))?)");
    static const std::regex host_port(R"(([^:\[][^:]*):([0-9]{1,5}))");
    expected_address a;
    if (!s.empty() && s[0] == '/') {
        a.socket = s;
        return a;
    }
    std::smatch m;
    unsigned port = 0;
    if (std::regex_match(s, m, bracketed) && port_value(m[2].str(), &port)) {
        a.host = m[1].str();
        a.port = port;
        return a;
    }
    if (std::regex_match(s, m, host_port) && port_value(m[2].str(), &port)) {
        a.host = m[1].str();
        a.port = port;
        return a;
    }
    a.host = s;
    return a;
}

// With or without a zone after '%' (no ':' or '%' in it).
bool ipv6(const std::string &text)
{
    in6_addr address{};
    static const std::regex zoned(R"(([^%]*)%([^%:]+))");
    std::smatch m;
    const std::string address_text = std::regex_match(text, m, zoned) ? m[1].str() : text;
    if (address_text.find('%') != std::string::npos)
        return false;
    return text.find('\0') == std::string::npos && inet_pton(AF_INET6, address_text.c_str(), &address) == 1;
}

bool ip_address(const std::string &text)
{
    in_addr address{};
    return ipv6(text) || (text.find('\0') == std::string::npos && inet_pton(AF_INET, text.c_str(), &address) == 1);
}

bool reference_sound(const std::string &s)
{
    static const std::regex bracketed(R"(\[([^\]]*)\](?::([0-9]{1,5}))?)");
    static const std::regex host_port(R"(([^:\[\]]+):([0-9]{1,5}))");
    static const std::regex plain_host(R"([^:\[\]]+)");
    if (!s.empty() && s[0] == '/')
        return true;
    if (s.find('\0') != std::string::npos)
        return false;
    std::smatch m;
    unsigned port = 0;
    if (std::regex_match(s, m, bracketed))
        return ip_address(m[1].str()) && port_value(m[2].str(), &port) && (!m[2].matched || port > 0);
    if (std::regex_match(s, m, host_port))
        return port_value(m[2].str(), &port);
    if (std::regex_match(s, plain_host))
        return true;
    return s.find('[') == std::string::npos && s.find(']') == std::string::npos && ipv6(s);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    if (size > 256)
        return 0; // longer texts add nothing to the forms (and slow the patterns)
    const std::string text(input);
    const server_address got = parse_server(QByteArray(text.data(), qsizetype(text.size())));
    const expected_address want = reference_server(text);
    FUZZ_CHECK(got.host.toStdString() == want.host, input);
    FUZZ_CHECK(got.port == want.port, input);
    FUZZ_CHECK(got.socket.toStdString() == want.socket, input);
    FUZZ_CHECK(server_text_fault(QByteArray(text.data(), qsizetype(text.size()))).isEmpty() == reference_sound(text),
               input);
    // A socket is never combined with a host or a port.
    FUZZ_CHECK(got.socket.isEmpty() || (got.host.isEmpty() && got.port == 0), input);
    return 0;
}

#include "studio/access.h"

std::string cookie_value(std::string_view h, std::string_view name) {
    std::size_t p = 0;
    while (p < h.size()) {
        while (p < h.size() && (h[p] == ' ' || h[p] == ';')) ++p;
        const std::size_t end = h.find(';', p) == std::string_view::npos ? h.size() : h.find(';', p);
        const std::string_view pair = h.substr(p, end - p);
        const std::size_t eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == name) return std::string(pair.substr(eq + 1));
        p = end;
    }
    return {};
}

bool same_token(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

int access_status(const access_request& r, const access_rules& rules) {
    const std::string port = std::to_string(rules.port);
    if (rules.token.empty()) return 403;
    if (r.host != "127.0.0.1:" + port && r.host != "localhost:" + port) return 403;
    if (r.method == "GET" || r.method == "HEAD") {
        const bool by_cookie = same_token(cookie_value(r.cookie, token_cookie), rules.token);
        const bool by_query = same_token(r.query_token, rules.token);
        return by_cookie || by_query ? 0 : 403;
    }
    if (r.method == "POST") {
        if (!same_token(r.header_token, rules.token)) return 403;
        if (!r.has_origin) return 403;
        if (r.origin != "http://127.0.0.1:" + port && r.origin != "http://localhost:" + port) return 403;
        return 0;
    }
    return 405;
}

// Who may use the studio's server. The page's URL carries a random token
// (http://127.0.0.1:PORT/?t=TOKEN); the first page sets it as the cookie
// "queima_token" (HttpOnly; SameSite=Strict).
//   - every request: a Host of 127.0.0.1:PORT or localhost:PORT (a page of
//     another site that a DNS name has been pointed at this machine sends
//     its own name: refused);
//   - reading (GET, HEAD): the token in the cookie or the query;
//   - changing (POST: a run, a save, a report): the token in the header
//     X-Queima-Token and an Origin of http://127.0.0.1:PORT or
//     http://localhost:PORT (another site's page can send neither);
//   - any other method: 405.
// A pure function of the request's parts, tested as a table of requests.
#pragma once

#include <string>
#include <string_view>

struct access_request {
    std::string method;
    std::string host;           // the Host header, empty when absent
    bool has_origin = false;
    std::string origin;
    std::string cookie;         // the Cookie header
    std::string query_token;    // the query's t=
    std::string header_token;   // X-Queima-Token
};

struct access_rules {
    std::string token;
    int port = 0;
};

// 0 when the request may go on, otherwise its status: 403 or 405.
int access_status(const access_request& r, const access_rules& rules);

// The value of cookie `name` in a Cookie header, empty when it is not there.
std::string cookie_value(std::string_view header, std::string_view name);

// Comparison in a time that does not depend on where the texts differ.
bool same_token(std::string_view a, std::string_view b);

inline constexpr const char* token_cookie = "queima_token";

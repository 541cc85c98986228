#include "studio/http_wire.h"

#include <cctype>
#include <algorithm>
#include <charconv>
#include <string>

namespace {

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

void refuse(wire_reader& r, int status) {
    r.phase = wire_phase::refused;
    r.status = status;
    r.pending.clear();
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void parse_query(std::string_view q, std::map<std::string, std::string>& out) {
    while (!q.empty()) {
        const std::size_t amp = q.find('&');
        const std::string_view part = q.substr(0, amp);
        q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
        if (part.empty()) continue;
        const std::size_t eq = part.find('=');
        const std::string key = url_decoded(part.substr(0, eq));
        const std::string value = eq == std::string_view::npos ? std::string() : url_decoded(part.substr(eq + 1));
        out.emplace(key, value);   // the first of each name
    }
}

// The head without its closing empty line.
void take_head(wire_reader& r, std::string_view head) {
    std::size_t line_end = head.find("\r\n");
    const std::string_view request_line = head.substr(0, line_end);
    const std::size_t sp1 = request_line.find(' ');
    const std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : request_line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || request_line.find(' ', sp2 + 1) != std::string_view::npos) return refuse(r, 400);
    const std::string_view method = request_line.substr(0, sp1);
    const std::string_view target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string_view version = request_line.substr(sp2 + 1);
    if (method.empty() || target.empty() || target[0] != '/' || (version != "HTTP/1.1" && version != "HTTP/1.0"))
        return refuse(r, 400);
    for (const char c : method)
        if (c < 'A' || c > 'Z') return refuse(r, 400);
    r.req.method = std::string(method);
    const std::size_t qm = target.find('?');
    r.req.path = url_decoded(target.substr(0, qm));
    if (qm != std::string_view::npos) parse_query(target.substr(qm + 1), r.req.query);

    int hosts = 0;
    bool has_length = false;
    std::size_t length = 0;
    std::string_view rest = line_end == std::string_view::npos ? std::string_view() : head.substr(line_end + 2);
    while (!rest.empty()) {
        line_end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, line_end);
        rest = line_end == std::string_view::npos ? std::string_view() : rest.substr(line_end + 2);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) return refuse(r, 400);
        const std::string_view name = line.substr(0, colon);
        for (const char c : name)
            if (c <= ' ' || c >= 127) return refuse(r, 400);   // no blank before the colon, no folded line
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (same_name(name, "Host")) {
            ++hosts;
            r.req.host = std::string(value);
        } else if (same_name(name, "Cookie")) {
            if (!r.req.cookie.empty()) r.req.cookie += "; ";
            r.req.cookie += value;
        } else if (same_name(name, "X-Queima-Token")) {
            r.req.header_token = std::string(value);
        } else if (same_name(name, "Origin")) {
            if (r.req.has_origin) return refuse(r, 400);
            r.req.has_origin = true;
            r.req.origin = std::string(value);
        } else if (same_name(name, "Content-Length")) {
            std::size_t v = 0;
            const auto res = std::from_chars(value.data(), value.data() + value.size(), v);
            if (value.empty() || res.ec != std::errc() || res.ptr != value.data() + value.size()) {
                if (res.ec == std::errc::result_out_of_range) return refuse(r, 413);
                return refuse(r, 400);
            }
            if (has_length && v != length) return refuse(r, 400);
            has_length = true;
            length = v;
        } else if (same_name(name, "Transfer-Encoding")) {
            if (!same_name(value, "chunked") || r.chunked) return refuse(r, 501);
            r.chunked = true;
        }
    }
    // Exactly one Host: two, one of them foreign, could pass one check and
    // be served by the other.
    if (hosts != 1) return refuse(r, 400);
    if (r.chunked && has_length) return refuse(r, 400);
    if (has_length && length > max_body_bytes) return refuse(r, 413);
    if (r.chunked) {
        r.phase = wire_phase::body;
        r.chunk_step = 0;
    } else if (has_length && length > 0) {
        r.phase = wire_phase::body;
        r.body_left = length;
        r.req.body.reserve(length);
    } else {
        r.phase = wire_phase::done;
    }
}

// Takes what it can of the chunked body from r.pending.
void take_chunks(wire_reader& r) {
    for (;;) {
        if (r.chunk_step == 1) {
            const std::size_t n = std::min(r.body_left, r.pending.size());
            r.req.body.append(r.pending, 0, n);
            r.pending.erase(0, n);
            r.body_left -= n;
            if (r.body_left > 0) return;
            r.chunk_step = 2;
            continue;
        }
        const std::size_t eol = r.pending.find("\r\n");
        if (eol == std::string::npos) {
            // A size or trailer line is short: at most 1 KiB. Until more than
            // 1 KiB and its CR are held, its CR LF may still come.
            if (r.pending.size() > 1024 + 1) refuse(r, 400);
            return;
        }
        if (eol > 1024) return refuse(r, 400);   // as when its end has not come yet
        const std::string line = r.pending.substr(0, eol);
        r.pending.erase(0, eol + 2);
        if (r.chunk_step == 2) {
            if (!line.empty()) return refuse(r, 400);
            r.chunk_step = 0;
        } else if (r.chunk_step == 3) {
            if (line.empty()) {
                r.phase = wire_phase::done;
                return;
            }
        } else {
            const std::string_view size_text = std::string_view(line).substr(0, line.find(';'));
            std::size_t size = 0, digits = 0;
            for (const char c : trimmed(size_text)) {
                const int d = hex_digit(c);
                if (d < 0) return refuse(r, 400);
                // Past the cap after 6 significant digits (16^6 = 16 MiB): no overflow.
                if (size > max_body_bytes) return refuse(r, 413);
                size = size * 16 + static_cast<std::size_t>(d);
                ++digits;
            }
            if (digits == 0) return refuse(r, 400);
            // Over the cap as soon as it is announced, before its bytes come.
            if (size > max_body_bytes - r.req.body.size()) return refuse(r, 413);
            if (size == 0) {
                r.chunk_step = 3;
            } else {
                r.chunk_step = 1;
                r.body_left = size;
            }
        }
    }
}

const char* reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 422: return "Unprocessable Content";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

}  // namespace

std::string url_decoded(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex_digit(s[i + 1]) >= 0 && hex_digit(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_digit(s[i + 1]) * 16 + hex_digit(s[i + 2])));
            i += 2;
        } else if (s[i] == '+') {
            out.push_back(' ');
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

void wire_feed(wire_reader& r, std::string_view bytes) {
    if (r.phase == wire_phase::done || r.phase == wire_phase::refused) return;
    r.pending.append(bytes);
    if (r.phase == wire_phase::head) {
        const std::size_t end = r.pending.find("\r\n\r\n");
        if (end == std::string::npos) {
            if (r.pending.size() > max_head_bytes) refuse(r, 431);
            return;
        }
        if (end + 4 > max_head_bytes) return refuse(r, 431);
        const std::string head = r.pending.substr(0, end);
        r.pending.erase(0, end + 4);
        take_head(r, head);
        if (r.phase != wire_phase::body) return;
    }
    if (r.chunked) {
        take_chunks(r);
        return;
    }
    const std::size_t n = std::min(r.body_left, r.pending.size());
    r.req.body.append(r.pending, 0, n);
    r.pending.erase(0, n);
    r.body_left -= n;
    if (r.body_left == 0) r.phase = wire_phase::done;
}

studio_response wire_refusal(int status) {
    studio_response a;
    a.status = status;
    switch (status) {
    case 408: a.body = "{\"error\":\"the request took too long\"}"; break;
    case 413: a.body = "{\"error\":\"the request is larger than 1 MiB\"}"; break;
    case 431: a.body = "{\"error\":\"the request's head is larger than 8 KiB\"}"; break;
    case 500: a.body = "{\"error\":\"internal error\"}"; break;
    case 501: a.body = "{\"error\":\"not implemented\"}"; break;
    case 503: a.body = "{\"error\":\"the server is busy or stopping\"}"; break;
    default: a.body = "{\"error\":\"bad request\"}"; break;
    }
    return a;
}

std::string wire_response(const studio_response& a) {
    std::string out = "HTTP/1.1 " + std::to_string(a.status) + " " + reason(a.status) + "\r\n";
    out += "Content-Type: " + a.content_type + "\r\n";
    for (const auto& [k, v] : a.headers) {
        // The handler's headers are its own texts; a line break in one would
        // start a header of its own, so such a header is left out.
        if (k.find_first_of("\r\n:") != std::string::npos || v.find_first_of("\r\n") != std::string::npos) continue;
        out += k + ": " + v + "\r\n";
    }
    out += "Content-Length: " + std::to_string(a.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += a.body;
    return out;
}

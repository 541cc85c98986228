// The studio's HTTP/1.1 on the wire, without sockets: a request read from
// the bytes as they arrive, and a response turned into bytes. The reader
// holds every limit itself, so that a client cannot make the server keep
// more than it allows: the head at most 8 KiB, exactly one Host header, a
// body (sized or chunked) at most max_body_bytes, refused with 413 as soon
// as it is known to be larger and before anything else is looked at. Every
// refusal is a fixed status and text; nothing of the request's bytes goes
// into a header of the answer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "studio/server.h"

inline constexpr std::size_t max_head_bytes = 8192;

enum class wire_phase { head, body, done, refused };

struct wire_reader {
    wire_phase phase = wire_phase::head;
    std::string pending;        // bytes received and not yet taken
    studio_request req;
    int status = 0;             // wire_phase::refused: 400, 413, 431, 501
    // The body: by its length, or chunked.
    bool chunked = false;
    std::size_t body_left = 0;  // of the sized body, or of the current chunk's data
    int chunk_step = 0;         // 0 size line, 1 data, 2 CRLF after the data, 3 trailer lines
};

// Takes `bytes` of the connection; the phase says what is known afterwards.
void wire_feed(wire_reader& r, std::string_view bytes);

// The whole response: status line, the fixed headers, the response's own
// headers, Content-Length, Connection: close, the body.
std::string wire_response(const studio_response& a);

// The fixed answer of a refused request (status 400, 408, 413, 431, 500, 501, 503).
studio_response wire_refusal(int status);

// %XX and '+' of a query value decoded.
std::string url_decoded(std::string_view s);

// Fuzzing the studio's request reader: the bytes of a connection, fed in
// pieces whose sizes the first byte chooses. It must end in a request, a
// refusal or a wait for more, never keep more than its limits allow, and
// give the same request whatever the pieces.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "studio/http_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    wire_reader whole, pieces;
    wire_feed(whole, bytes);
    for (std::size_t at = 0; at < bytes.size(); at += piece) wire_feed(pieces, bytes.substr(at, piece));
    for (const wire_reader* r : {&whole, &pieces}) {
        if (r->req.body.size() > max_body_bytes) std::abort();
        if (r->phase == wire_phase::refused && r->status == 0) std::abort();
    }
    if (whole.phase != pieces.phase || whole.status != pieces.status) std::abort();
    if (whole.phase == wire_phase::done && (whole.req.body != pieces.req.body || whole.req.host != pieces.req.host)) std::abort();
    return 0;
}

// Fuzzing the studio's request handler: the first byte chooses the request
// (the path, and whether the access headers are right), the rest is its
// body or query. Every request must get one of the handler's statuses and,
// for JSON, a body that parses; a refusal says why. It runs in a working
// directory of its own with the example case, as the server does.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "studio/server.h"
#include "studio/web_assets.h"

namespace {

std::string work_dir;

void remove_work_dir() {
    std::error_code ec;
    std::filesystem::remove_all(work_dir, ec);
}

bool set_up(studio_server& x) {
    work_dir = (std::filesystem::temp_directory_path() / "queima-fuzz-studio-XXXXXX").string();
    if (mkdtemp(work_dir.data()) == nullptr) std::abort();
    std::filesystem::current_path(work_dir);
    std::atexit(remove_work_dir);
    std::filesystem::create_directory("casos");
    std::filesystem::create_directory("output");
    std::ofstream("casos/motor_exemplo.txt", std::ios::binary) << embedded_example_case;
    x.rules.token = "00112233445566778899aabbccddeeff";
    x.rules.port = 8123;
    x.limits.wall_seconds = 0.2;
    x.limits.max_cells = 100000;
    x.limits.max_iter = 100000;   // a step of max_iter = 2^31 - 1 runs for minutes
    return true;
}

studio_server& server() {
    static studio_server s;
    static const bool ready = set_up(s);
    (void)ready;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    studio_server& s = server();
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    static const char* const paths[] = {"/api/run", "/api/save", "/api/report", "/api/open", "/api/files", "/", "/x"};
    const uint8_t k = data[0];
    studio_request r;
    r.path = paths[(k & 7) % 7];
    r.method = (r.path == "/api/open" || r.path == "/api/files" || r.path == "/") ? "GET" : "POST";
    if (k & 0x80) r.method = "PUT";
    r.host = (k & 0x40) ? "evil.example:8123" : "127.0.0.1:8123";
    r.header_token = (k & 0x20) ? "0" : s.rules.token;
    r.cookie = std::string("queima_token=") + s.rules.token;
    r.has_origin = !(k & 0x10);
    r.origin = "http://localhost:8123";
    if (r.method == "GET") r.query["name"] = rest;
    else r.body = rest;

    const studio_response a = handle_request(s, r);
    switch (a.status) {
    case 200: case 400: case 403: case 404: case 405: case 409: case 413: case 422: case 500: break;
    default: std::abort();
    }
    if (a.body.empty()) std::abort();
    if (a.content_type.starts_with("application/json")) {
        const nlohmann::json j = nlohmann::json::parse(a.body, nullptr, false);
        if (j.is_discarded()) std::abort();
        if (a.status != 200 && !j.contains("error")) std::abort();
    }
    return 0;
}

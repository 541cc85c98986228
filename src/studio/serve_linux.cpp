// The live studio's HTTP server on 127.0.0.1 (cpp-httplib): each request is
// handed to handle_request (server.h), which alone decides what it gets.
#include <cstdio>
#include <exception>
#include <random>
#include <thread>

#include <httplib.h>

#include "platform/platform.h"
#include "studio/serve.h"
#include "studio/server.h"

namespace {

// 128 random bits as 32 hexadecimal digits, from the kernel's generator.
std::string new_token() {
    std::random_device rd("/dev/urandom");
    static const char hex[] = "0123456789abcdef";
    std::string t;
    for (int i = 0; i < 4; ++i) {
        const uint32_t w = rd();
        for (int k = 0; k < 8; ++k) t += hex[(w >> (4 * k)) & 15];
    }
    return t;
}

studio_request request_of(const httplib::Request& q) {
    studio_request r;
    r.method = q.method;
    r.path = q.path;
    for (const auto& [k, v] : q.params) r.query.emplace(k, v);   // the first of each name
    r.host = q.get_header_value("Host");
    r.cookie = q.get_header_value("Cookie");
    r.header_token = q.get_header_value("X-Queima-Token");
    r.has_origin = q.has_header("Origin");
    r.origin = q.get_header_value("Origin");
    r.body = q.body;
    return r;
}

}  // namespace

int serve(const serve_options& opt) {
    // Ctrl-C is waited for below, in this thread; the server's threads never see it.
    block_stop_signals();

    studio_server s;
    s.rules.token = new_token();
    s.limits = live_limits();

    httplib::Server http;
    http.set_payload_max_length(max_body_bytes);
    // The library's default socket also sets SO_REUSEPORT, with which a
    // second server binds a port already in use and the kernel shares the
    // connections between the two: here a port in use is refused.
    http.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    auto handler = [&s](const httplib::Request& q, httplib::Response& res) {
        studio_response a;
        try {
            a = handle_request(s, request_of(q));
        } catch (const std::exception& e) {
            a.status = 500;
            a.body = "{\"error\":\"internal error\"}";
        }
        res.status = a.status;
        for (const auto& [k, v] : a.headers) res.set_header(k.c_str(), v);
        res.set_content(a.body, a.content_type.c_str());
    };
    http.Get(".*", handler);
    http.Post(".*", handler);
    http.Put(".*", handler);
    http.Delete(".*", handler);
    http.Patch(".*", handler);
    http.Options(".*", handler);

    int port = opt.port;
    if (port == 0) {
        port = http.bind_to_any_port("127.0.0.1");
    } else if (!http.bind_to_port("127.0.0.1", port)) {
        port = -1;
    }
    if (port <= 0) {
        std::fprintf(stderr, "queima-studio: cannot listen on 127.0.0.1:%d\n", opt.port);
        return 1;
    }
    s.rules.port = port;
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/?t=" + s.rules.token;

    std::thread listener([&http] { http.listen_after_bind(); });
    std::printf("queima-studio: serving the working directory on port %d\n%s\n", port, url.c_str());
    std::printf("Ctrl-C stops the server.\n");
    std::fflush(stdout);

    std::string redirect;
    if (opt.open) {
        // The browser gets the URL from a private file, not from its command line.
        redirect = write_private_temp_file("<!DOCTYPE html><meta charset=\"utf-8\"><meta http-equiv=\"refresh\" content=\"0; url="
                                               + url + "\"><title>queima-studio</title>\n",
                                           ".html");
        if (redirect.empty() || !open_with_desktop(redirect))
            std::fprintf(stderr, "queima-studio: cannot open a browser; open the URL above\n");
    }

    wait_for_stop_signal();
    http.stop();
    listener.join();
    if (!redirect.empty()) std::remove(redirect.c_str());
    std::printf("queima-studio: stopped\n");
    return 0;
}

// The hostile requests, beside the fuzz targets: the studio's request
// reader's limits as a table (no sockets), then the attacks on a running
// queima-studio over loopback, each bounded in count and time. The hostile
// input files are in attack_table_test.cpp.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "studio/http_wire.h"
#include "support/test_support.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t0) { return std::chrono::duration<double>(clock_type::now() - t0).count(); }

const std::string host = "Host: 127.0.0.1:8080\r\n";

}  // namespace

TEST(StudioWire, TheReaderHoldsItsLimits) {
    const std::string big_chunk = "200000\r\n";   // 2 MiB announced in one chunk
    struct {
        const char* what;
        std::string bytes;
        wire_phase phase;
        int status;
    } cases[] = {
        {"a plain request", "GET /?t=abc HTTP/1.1\r\n" + host + "\r\n", wire_phase::done, 0},
        {"a sized body", "POST /api/run HTTP/1.1\r\n" + host + "Content-Length: 2\r\n\r\n{}", wire_phase::done, 0},
        {"a chunked body", "POST /api/run HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n1\r\n{\r\n1;x=y\r\n}\r\n0\r\n\r\n",
         wire_phase::done, 0},
        // Over the cap: refused as soon as it is known, before the body is read.
        {"a sized body over the cap", "POST /api/run HTTP/1.1\r\n" + host + "Content-Length: 1048577\r\n\r\n", wire_phase::refused, 413},
        {"a chunk size with leading zeros", "POST /api/run HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n000000000002\r\n{}\r\n0\r\n\r\n",
         wire_phase::done, 0},
        {"a chunk size beyond any number", "POST /api/run HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\nffffffffffffffffffffff\r\n",
         wire_phase::refused, 413},
        {"a chunk over the cap", "POST /api/run HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n" + big_chunk,
         wire_phase::refused, 413},
        {"chunks adding up over the cap",
         "POST /api/run HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n80000\r\n" + std::string(0x80000, 'x') + "\r\n80001\r\n",
         wire_phase::refused, 413},
        {"a length beyond any number", "POST / HTTP/1.1\r\n" + host + "Content-Length: 99999999999999999999999\r\n\r\n",
         wire_phase::refused, 413},
        // Found by fuzz_studio_wire: a long trailer line was refused when it came in pieces and taken whole.
        {"a trailer line over 1 KiB", "POST / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n0\r\n" + std::string(2000, 'a') + "\r\n\r\n",
         wire_phase::refused, 400},
        // Found by fuzz_studio_wire: a trailer line of exactly 1 KiB was taken whole and refused
        // byte by byte, when its CR had come and its LF not yet.
        {"a trailer line of 1 KiB", "POST / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n0\r\n" + std::string(1024, 'a') + "\r\n\r\n",
         wire_phase::done, 0},
        {"a trailer line of 1 KiB and a byte", "POST / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n0\r\n" + std::string(1025, 'a') + "\r\n\r\n",
         wire_phase::refused, 400},
        {"two Host headers", "GET / HTTP/1.1\r\n" + host + "Host: evil.example\r\n\r\n", wire_phase::refused, 400},
        {"no Host header", "GET / HTTP/1.1\r\n\r\n", wire_phase::refused, 400},
        {"a length and chunks", "POST / HTTP/1.1\r\n" + host + "Content-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n",
         wire_phase::refused, 400},
        {"another transfer coding", "POST / HTTP/1.1\r\n" + host + "Transfer-Encoding: gzip\r\n\r\n", wire_phase::refused, 501},
        {"a head over 8 KiB", "GET / HTTP/1.1\r\n" + host + "X-Pad: " + std::string(9000, 'a') + "\r\n\r\n", wire_phase::refused, 431},
        {"a head that never ends", "GET / HTTP/1.1\r\nX-Pad: " + std::string(9000, 'a'), wire_phase::refused, 431},
        {"a bad request line", "GET  / HTTP/1.1\r\n" + host + "\r\n", wire_phase::refused, 400},
        {"a blank before the colon", "GET / HTTP/1.1\r\nHost : 127.0.0.1:8080\r\n\r\n", wire_phase::refused, 400},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Byte by byte and in one piece: the same outcome.
        for (const bool bytewise : {false, true}) {
            wire_reader r;
            if (bytewise) {
                for (const char c : k.bytes) wire_feed(r, std::string_view(&c, 1));
            } else {
                wire_feed(r, k.bytes);
            }
            EXPECT_EQ(r.phase, k.phase) << bytewise;
            EXPECT_EQ(r.status, k.status) << bytewise;
            // Nothing beyond the cap is kept.
            EXPECT_LE(r.req.body.size(), max_body_bytes);
            EXPECT_LE(r.pending.size(), max_head_bytes + 16);
        }
    }
    wire_reader r;
    wire_feed(r, "POST /api/open?name=a%20b+c.txt&t=T&t=U HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n");
    ASSERT_EQ(r.phase, wire_phase::done);
    EXPECT_EQ(r.req.body, "abc");
    EXPECT_EQ(r.req.query.at("name"), "a b c.txt");
    EXPECT_EQ(r.req.query.at("t"), "T");
    EXPECT_EQ(r.req.host, "127.0.0.1:8080");
}

TEST(StudioWire, AnswersCarryNoHeaderMadeOfTheRequest) {
    studio_response a;
    a.status = 500;
    a.body = "{}";
    a.headers.push_back({"X-Injected", "a\r\nSet-Cookie: evil=1"});
    const std::string bytes = wire_response(a);
    EXPECT_EQ(bytes.find("evil"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.rfind("HTTP/1.1 500 Internal Server Error\r\n", 0), 0u) << bytes;
    EXPECT_NE(bytes.find("Connection: close\r\n"), std::string::npos);
    EXPECT_EQ(wire_refusal(500).body, "{\"error\":\"internal error\"}");
}

namespace {

// A queima-studio serving a working directory on a free port of 127.0.0.1.
struct live_studio {
    workdir w;
    pid_t pid = -1;
    int port = 0;
    std::string token;
    explicit live_studio(const std::string& case_text) : w(case_text) {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            if (chdir(w.path.c_str()) != 0) _exit(127);
            execl(QUEIMA_STUDIO_EXE, QUEIMA_STUDIO_EXE, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        // "http://127.0.0.1:PORT/?t=TOKEN" on its second line.
        std::string text;
        char buf[512];
        const auto t0 = clock_type::now();
        while (text.find("/?t=") == std::string::npos || text.find('\n', text.find("/?t=")) == std::string::npos) {
            pollfd p{out[0], POLLIN, 0};
            if (seconds_since(t0) > 10 || poll(&p, 1, 1000) <= 0) throw std::runtime_error("queima-studio did not start: " + text);
            const ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) throw std::runtime_error("queima-studio ended: " + text);
            text.append(buf, static_cast<std::size_t>(n));
        }
        close(out[0]);
        const std::size_t at = text.find("http://127.0.0.1:") + 17;
        port = std::stoi(text.substr(at));
        const std::size_t t = text.find("/?t=") + 4;
        token = text.substr(t, text.find('\n', t) - t);
    }
    ~live_studio() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(port); }
    // The server's resident memory in KiB.
    long rss_kib() const {
        std::ifstream in("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
        return -1;
    }
    // Waits for the server to end, at most `seconds`; its status, or -1.
    int wait_end(double seconds) {
        const auto t0 = clock_type::now();
        while (seconds_since(t0) < seconds) {
            int st = 0;
            if (waitpid(pid, &st, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
};

int connect_to(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Everything the server sends until it closes, at most `seconds`.
std::string read_answer(int fd, double seconds) {
    std::string out;
    char buf[65536];
    const auto t0 = clock_type::now();
    while (seconds_since(t0) < seconds) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

std::string request(int port, const std::string& bytes, double seconds = 10) {
    const int fd = connect_to(port);
    if (fd < 0) return {};
    send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    std::string answer = read_answer(fd, seconds);
    close(fd);
    return answer;
}

std::string body_of(const std::string& answer) {
    const std::size_t at = answer.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : answer.substr(at + 4);
}

}  // namespace

// The fault: a chunked body was read whole, without the length cap and
// before the token was checked: 48 MiB without a token grew the server by
// 40 MiB. Now 413 comes after at most 1 MiB, and the server does not grow.
TEST(StudioAttacks, ChunkedBodyOverTheCapWithoutATokenGets413) {
    live_studio s(example_case_text());
    const long before = s.rss_kib();
    const int fd = connect_to(s.port);
    ASSERT_GE(fd, 0);
    const std::string head = "POST /api/run HTTP/1.1\r\nHost: " + s.host() + "\r\nTransfer-Encoding: chunked\r\n\r\n";
    send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";   // 64 KiB each, 48 MiB in all
    std::size_t sent = 0;
    for (int k = 0; k < 768; ++k) {
        const ssize_t n = send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (n <= 0) break;   // the server answered and closed
        sent += static_cast<std::size_t>(n);
    }
    const std::string answer = read_answer(fd, 5);
    close(fd);
    EXPECT_EQ(answer.rfind("HTTP/1.1 413 ", 0), 0u) << answer.substr(0, 200);
    EXPECT_LT(sent, std::size_t{8} << 20) << "the server kept reading";
    EXPECT_LT(s.rss_kib() - before, 8 * 1024) << "the server grew";
    // The page still answers.
    EXPECT_EQ(request(s.port, "GET /?t=" + s.token + " HTTP/1.1\r\nHost: " + s.host() + "\r\n\r\n").rfind("HTTP/1.1 200 ", 0), 0u);
}

// The fault: as many half-open connections as the pool had threads held
// every worker, and the page stopped answering. Now 64 clients sending a
// byte a second hold no worker: the page answers within 5 s, and each slow
// client is dropped when its head's 2 s are over.
TEST(StudioAttacks, SixtyFourSlowClientsDoNotStopThePage) {
    live_studio s(example_case_text());
    std::vector<int> slow;
    for (int k = 0; k < 64; ++k) {
        const int fd = connect_to(s.port);
        ASSERT_GE(fd, 0);
        slow.push_back(fd);
    }
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        const std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + std::string(64, 'a');
        for (std::size_t i = 0; i < head.size() && !done; ++i) {
            for (const int fd : slow) send(fd, &head[i], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            for (int t = 0; t < 10 && !done; ++t) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto t0 = clock_type::now();
    const std::string page = request(s.port, "GET /?t=" + s.token + " HTTP/1.1\r\nHost: " + s.host() + "\r\n\r\n", 5);
    EXPECT_LT(seconds_since(t0), 5.0);
    EXPECT_EQ(page.rfind("HTTP/1.1 200 ", 0), 0u) << page.substr(0, 200);
    // Dropped after the head's deadline: each slow connection is closed by then.
    int closed = 0;
    for (const int fd : slow) {
        const std::string rest = read_answer(fd, 4);
        if (rest.rfind("HTTP/1.1 408 ", 0) == 0) ++closed;
    }
    done = true;
    trickle.join();
    for (const int fd : slow) close(fd);
    EXPECT_EQ(closed, 64);
}

// The fault: a request with two Host headers, one of them foreign, was served.
TEST(StudioAttacks, TwoHostHeadersAreRefused) {
    live_studio s(example_case_text());
    const std::string two = request(s.port, "GET /?t=" + s.token + " HTTP/1.1\r\nHost: evil.example\r\nHost: " + s.host() + "\r\n\r\n");
    EXPECT_EQ(two.rfind("HTTP/1.1 400 ", 0), 0u) << two.substr(0, 200);
    EXPECT_EQ(body_of(two), "{\"error\":\"bad request\"}");
    const std::string foreign = request(s.port, "GET /?t=" + s.token + " HTTP/1.1\r\nHost: evil.example:" + std::to_string(s.port) + "\r\n\r\n");
    EXPECT_EQ(foreign.rfind("HTTP/1.1 403 ", 0), 0u) << foreign.substr(0, 200);
}

// The fault: after Ctrl-C a report in progress ran to its end, and a second
// Ctrl-C did not stop it either. Now the report is cancelled and the server
// stops within 2 s; a second Ctrl-C ends it at once.
TEST(StudioAttacks, CtrlCStopsAReportInProgressWithinTwoSeconds) {
    // A case that runs for many seconds: a microsecond step.
    const std::string slow_case = with_line(with_line(example_case_text(), 16, "1.0E-7"), 17, "100000000");
    for (const bool twice : {false, true}) {
        SCOPED_TRACE(twice ? "two Ctrl-C" : "one Ctrl-C");
        live_studio s(slow_case);
        const std::string opened =
            body_of(request(s.port, "GET /api/open?name=caso.txt&t=" + s.token + " HTTP/1.1\r\nHost: " + s.host() + "\r\n\r\n"));
        const nlohmann::json j = nlohmann::json::parse(opened);
        ASSERT_TRUE(j.value("ok", false)) << opened;
        const std::string body = nlohmann::json{{"case", j["case"]}, {"tokens", nlohmann::json::object()}, {"base", "caso.txt"}}.dump();
        const int fd = connect_to(s.port);
        const std::string req = "POST /api/report HTTP/1.1\r\nHost: " + s.host() + "\r\nOrigin: http://" + s.host()
                                + "\r\nX-Queima-Token: " + s.token + "\r\nContent-Type: application/json\r\nContent-Length: "
                                + std::to_string(body.size()) + "\r\n\r\n" + body;
        send(fd, req.data(), req.size(), MSG_NOSIGNAL);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));   // the report runs
        const auto t0 = clock_type::now();
        kill(s.pid, SIGINT);
        if (twice) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            kill(s.pid, SIGINT);
        }
        const int status = s.wait_end(twice ? 1.0 : 2.0);
        EXPECT_NE(status, -1) << "still running after " << seconds_since(t0) << " s";
        EXPECT_LT(seconds_since(t0), twice ? 1.0 : 2.0);
        close(fd);
    }
}

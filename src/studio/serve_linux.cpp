// The live studio's HTTP server on 127.0.0.1: each request is read by
// wire_feed (http_wire.h), which holds the limits of its head and body, and
// handed to handle_request (server.h), which alone decides what it gets.
//
// One thread reads every connection at once (poll), so that clients that
// send slowly hold no worker: a request's head must arrive within 2 s of the
// connection, its body within 10 s more, or the connection is dropped. Only
// complete requests go to the workers, which run them and write the answer.
// Every answer closes its connection.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "studio/http_wire.h"
#include "studio/serve.h"
#include "studio/server.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr auto head_deadline = std::chrono::seconds(2);
constexpr auto body_deadline = std::chrono::seconds(10);
constexpr std::size_t max_connections = 512;   // being read at once
constexpr std::size_t max_waiting = 256;       // complete requests waiting for a worker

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

struct connection {
    int fd = -1;
    wire_reader r;
    clock_type::time_point deadline;
};

struct job {
    int fd = -1;
    studio_request req;
};

struct wire_server {
    studio_server* s = nullptr;
    int listen_fd = -1;
    int wake[2] = {-1, -1};   // a byte written to wake[1] wakes the reader
    std::atomic<bool> stopping{false};
    std::mutex lock;
    std::condition_variable ready;
    std::deque<job> jobs;
    std::atomic<int> busy_workers{0};
};

// Writes the whole text, or gives up (the client went away, or takes more
// than the socket's send timeout).
void send_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

void answer_and_close(int fd, const studio_response& a, bool head_only) {
    std::string bytes = wire_response(a);
    if (head_only) bytes.resize(bytes.size() - a.body.size());
    send_all(fd, bytes);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

// A refusal on a connection still being read: sent without waiting.
void refuse_and_close(int fd, int status) {
    const std::string bytes = wire_response(wire_refusal(status));
    (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

void worker(wire_server& w) {
    for (;;) {
        job j;
        {
            std::unique_lock<std::mutex> hold(w.lock);
            w.ready.wait(hold, [&w] { return w.stopping || !w.jobs.empty(); });
            if (w.stopping) return;
            j = std::move(w.jobs.front());
            w.jobs.pop_front();
            ++w.busy_workers;
        }
        // Blocking from here, with a bound on each send.
        const int flags = ::fcntl(j.fd, F_GETFL);
        ::fcntl(j.fd, F_SETFL, flags & ~O_NONBLOCK);
        const timeval limit{5, 0};
        ::setsockopt(j.fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        studio_response a;
        try {
            a = handle_request(*w.s, j.req);
        } catch (const std::exception&) {
            // A fixed text: an exception's own never reaches the client.
            a = wire_refusal(500);
        }
        answer_and_close(j.fd, a, j.req.method == "HEAD");
        --w.busy_workers;
    }
}

void dispatch(wire_server& w, connection& c) {
    {
        std::lock_guard<std::mutex> hold(w.lock);
        if (w.jobs.size() < max_waiting) {
            w.jobs.push_back(job{c.fd, std::move(c.r.req)});
            w.ready.notify_one();
            c.fd = -1;
            return;
        }
    }
    refuse_and_close(c.fd, 503);
    c.fd = -1;
}

void reader(wire_server& w) {
    std::vector<connection> conns;
    std::vector<pollfd> fds;
    char buf[16384];
    while (!w.stopping) {
        fds.clear();
        fds.push_back({w.wake[0], POLLIN, 0});
        fds.push_back({w.listen_fd, POLLIN, 0});
        auto next = clock_type::now() + std::chrono::milliseconds(500);
        for (const connection& c : conns) {
            fds.push_back({c.fd, POLLIN, 0});
            next = std::min(next, c.deadline);
        }
        const auto wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - clock_type::now()).count();
        const int n = ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(0, wait_ms) + 1));
        if (n < 0 && errno != EINTR) break;
        if (w.stopping) break;
        if (fds[0].revents & POLLIN) {
            while (::read(w.wake[0], buf, sizeof buf) > 0) {
            }
        }
        for (std::size_t i = 0; i < conns.size(); ++i) {
            connection& c = conns[i];
            const short ev = fds[i + 2].revents;
            if ((ev & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            const ssize_t got = ::recv(c.fd, buf, sizeof buf, 0);
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (got <= 0) {
                ::close(c.fd);
                c.fd = -1;
                continue;
            }
            const wire_phase before = c.r.phase;
            wire_feed(c.r, std::string_view(buf, static_cast<std::size_t>(got)));
            if (c.r.phase == wire_phase::body && before == wire_phase::head) c.deadline = clock_type::now() + body_deadline;
            if (c.r.phase == wire_phase::refused) {
                refuse_and_close(c.fd, c.r.status);
                c.fd = -1;
            } else if (c.r.phase == wire_phase::done) {
                dispatch(w, c);
            }
        }
        // Heads and bodies that take too long: dropped.
        const auto now = clock_type::now();
        for (connection& c : conns)
            if (c.fd >= 0 && now >= c.deadline) {
                refuse_and_close(c.fd, 408);
                c.fd = -1;
            }
        conns.erase(std::remove_if(conns.begin(), conns.end(), [](const connection& c) { return c.fd < 0; }), conns.end());
        if (fds[1].revents & POLLIN) {
            for (;;) {
                const int fd = ::accept4(w.listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0) break;
                if (conns.size() >= max_connections) {
                    refuse_and_close(fd, 503);
                    continue;
                }
                connection c;
                c.fd = fd;
                c.deadline = clock_type::now() + head_deadline;
                conns.push_back(std::move(c));
            }
        }
    }
    for (connection& c : conns) ::close(c.fd);
}

// A socket listening on 127.0.0.1:port (0: any free port); -1 when it cannot.
int listen_on(int port, int& bound) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // SO_REUSEADDR only: with SO_REUSEPORT a second server would bind a port
    // in use and share its connections. A port in use is refused.
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 128) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    bound = ntohs(a.sin_port);
    return fd;
}

}  // namespace

int serve(const serve_options& opt) {
    // Ctrl-C is waited for below, in this thread; the server's threads never see it.
    block_stop_signals();

    studio_server s;
    s.rules.token = new_token();
    s.limits = live_limits();

    int port = 0;
    const int lfd = listen_on(opt.port, port);
    if (lfd < 0) {
        std::fprintf(stderr, "queima-studio: cannot listen on 127.0.0.1:%d\n", opt.port);
        return 1;
    }
    s.rules.port = port;
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/?t=" + s.rules.token;

    wire_server w;
    w.s = &s;
    w.listen_fd = lfd;
    if (::pipe2(w.wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        std::fprintf(stderr, "queima-studio: cannot start the server\n");
        return 1;
    }
    const unsigned cores = std::thread::hardware_concurrency();
    const int worker_count = static_cast<int>(std::max(8u, cores > 1 ? cores - 1 : 1u));
    std::thread read_thread([&w] { reader(w); });
    std::vector<std::thread> workers;
    for (int k = 0; k < worker_count; ++k) workers.emplace_back([&w] { worker(w); });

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
    // Stop: no new request is taken, the run or report in progress is
    // cancelled (it ends at its next step), and the server waits at most 2 s
    // for the workers. A second Ctrl-C exits at once.
    w.stopping = true;
    s.stop_all.store(1);
    {
        std::lock_guard<std::mutex> g(s.flag_lock);
        if (s.in_flight) s.in_flight->store(1);
    }
    (void)::write(w.wake[1], "x", 1);
    w.ready.notify_all();
    read_thread.join();
    ::close(lfd);
    const auto give_up = clock_type::now() + std::chrono::seconds(2);
    while (w.busy_workers.load() > 0 && clock_type::now() < give_up) {
        if (wait_for_stop_signal_for(0.02)) {
            std::fputs("queima-studio: stopped at once\n", stdout);
            std::fflush(stdout);
            std::_Exit(130);
        }
    }
    if (!redirect.empty()) std::remove(redirect.c_str());
    if (w.busy_workers.load() > 0) {
        // A worker still writing to a client that does not read: not waited for.
        std::printf("queima-studio: stopped\n");
        std::fflush(stdout);
        std::_Exit(0);
    }
    for (std::thread& t : workers) t.join();
    std::printf("queima-studio: stopped\n");
    return 0;
}

// The checked file writer. Every output goes through here, so a missing
// directory or a full disk is reported in one place and in one style:
// "PATH: cannot create: REASON" or "PATH: cannot write: REASON". Closing is
// checked too: with buffered output a full disk often shows itself only
// when the last bytes are flushed by fclose.
#include "report/output_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

#include "platform/platform.h"

namespace {

// The stream's own buffer: rows are appended to it and it is written out in
// one piece when it passes this size.
constexpr std::size_t stream_buffer_size = std::size_t{1} << 20;

std::atomic<bool> durable{false};

std::string cannot(const std::string& path, const char* what, int err) {
    return path + ": " + what + ": " + std::strerror(err != 0 ? err : EIO);
}

std::string folder_of(const std::string& path) {
#ifdef _WIN32
    const std::size_t slash = path.find_last_of("/\\");
#else
    const std::size_t slash = path.rfind('/');
#endif
    if (slash == std::string::npos) return ".";
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// The first write into a folder clears it of what killed runs left there.
void tidy_folder_once(const std::string& folder) {
    static std::mutex lock;
    static std::set<std::string> tidied;
    const std::lock_guard<std::mutex> hold(lock);
    if (!tidied.insert(folder).second) return;
    remove_stale_temporaries(folder);
}

void remove_quietly(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(native_path(path), ec);
}

// A device or a pipe named as the output (/dev/null, a FIFO that a script
// reads): written in place. Renaming a temporary onto it would put a plain
// file where the device was, and as root replace the system's /dev/null.
bool is_device_or_pipe(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return false;
#else
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(native_path(path), ec);
    return !ec && std::filesystem::exists(st) && !std::filesystem::is_regular_file(st)
           && !std::filesystem::is_directory(st);
#endif
}

// The file that receives an output: a temporary beside `path` (its name in
// `tmp`), or `path` itself for a device or a pipe (`tmp` empty).
std::FILE* open_output(const std::string& path, std::string& tmp) {
    if (is_device_or_pipe(path)) {
        tmp.clear();
        errno = 0;
        return std::fopen(path.c_str(), "wb");
    }
    tidy_folder_once(folder_of(path));
    return create_temp_beside(path, tmp);
}

// Closes the finished temporary and puts it in the place of `path`; an
// empty string, or the error. A device or pipe written in place (`tmp`
// empty) is only closed.
std::string commit(std::FILE* f, const std::string& tmp, const std::string& path) {
    if (tmp.empty()) {
        errno = 0;
        if (std::fclose(f) != 0) return cannot(path, "cannot write", errno);
        return {};
    }
    errno = 0;
    if (durable && !sync_output_file(f)) {
        const int err = errno;
        std::fclose(f);
        remove_quietly(tmp);
        return cannot(path, "cannot write", err);
    }
    errno = 0;
    if (std::fclose(f) != 0) {
        const int err = errno;
        remove_quietly(tmp);
        return cannot(path, "cannot write", err);
    }
    if (const std::string why = replace_file(tmp, path); !why.empty()) {
        remove_quietly(tmp);
        return path + ": cannot write: " + why;
    }
    if (durable && !sync_folder(folder_of(path))) return cannot(folder_of(path), "cannot write", errno);
    return {};
}

}  // namespace

void set_durable_writes(bool on) { durable = on; }

void take_durable_option(std::vector<std::string>& args) {
    for (auto it = args.begin(); it != args.end() && *it != "--";) {
        if (*it == "--durable") {
            set_durable_writes(true);
            it = args.erase(it);
        } else {
            ++it;
        }
    }
}

std::string partial_path(const std::string& path) { return path + ".parcial"; }

write_result write_file(const std::string& path, std::string_view content) {
    write_result res;
    std::string tmp;
    std::FILE* f = open_output(path, tmp);
    if (f == nullptr) {
        res.ok = false;
        res.error = cannot(path, "cannot create", errno);
        return res;
    }
    errno = 0;
    const std::size_t put = content.empty() ? 0 : std::fwrite(content.data(), 1, content.size(), f);
    if (put != content.size()) {
        const int err = errno;
        std::fclose(f);
        if (!tmp.empty()) remove_quietly(tmp);
        res.ok = false;
        res.error = cannot(path, "cannot write", err);
        return res;
    }
    res.error = commit(f, tmp, path);
    res.ok = res.error.empty();
    return res;
}

namespace {

// Writes the whole buffer; on failure the stream becomes failed for good.
bool stream_write_out(output_stream& s) {
    if (s.buf.empty()) return true;
    errno = 0;
    const std::size_t put = std::fwrite(s.buf.data(), 1, s.buf.size(), s.f);
    if (put != s.buf.size()) {
        s.failed = true;
        s.error = cannot(s.path, "cannot write", errno);
        return false;
    }
    s.buf.clear();
    return true;
}

// After a failure: what reached the disk is kept beside the target as
// NAME.parcial, and the message says so; the target itself is untouched.
void keep_partial(output_stream& s) {
    if (s.tmp.empty()) return;   // a device or pipe written in place
    const std::string partial = partial_path(s.path);
    if (replace_file(s.tmp, partial).empty()) {
        s.error += "; the rows written so far are in " + partial;
    } else {
        remove_quietly(s.tmp);
    }
}

}  // namespace

bool stream_open(output_stream& s, const std::string& path) {
    s.path = path;
    s.tmp.clear();
    s.buf.clear();
    s.failed = false;
    s.error.clear();
    s.f = open_output(path, s.tmp);
    if (s.f == nullptr) {
        s.failed = true;
        s.error = cannot(path, "cannot create", errno);
        return false;
    }
    // The buffer is ours; stdio's own would only copy it a second time, so
    // each fwrite goes straight to the file and its error shows at once.
    std::setvbuf(s.f, nullptr, _IONBF, 0);
    s.buf.reserve(stream_buffer_size + 4096);
    return true;
}

bool stream_flush_if_full(output_stream& s) {
    if (s.failed) return false;
    if (s.buf.size() < stream_buffer_size) return true;
    return stream_write_out(s);
}

bool stream_close(output_stream& s) {
    if (s.f == nullptr) return !s.failed;
    if (!s.failed) stream_write_out(s);
    std::FILE* f = s.f;
    s.f = nullptr;
    if (s.failed) {
        std::fclose(f);
        keep_partial(s);
    } else if (std::string error = commit(f, s.tmp, s.path); !error.empty()) {
        s.failed = true;
        s.error = std::move(error);
    }
    s.buf.clear();
    s.buf.shrink_to_fit();
    return !s.failed;
}

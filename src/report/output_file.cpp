// The checked file writer. Every output goes through here, so a missing
// directory or a full disk is reported in one place and in one style:
// "PATH: cannot create: REASON" or "PATH: cannot write: REASON". Closing is
// checked too: with buffered output a full disk often shows itself only
// when the last bytes are flushed by fclose.
#include "report/output_file.h"

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace {

// The stream's own buffer: rows are appended to it and it is written out in
// one piece when it passes this size.
constexpr std::size_t stream_buffer_size = std::size_t{1} << 20;

std::string cannot(const std::string& path, const char* what, int err) {
    return path + ": " + what + ": " + std::strerror(err);
}

}  // namespace

write_result write_file(const std::string& path, std::string_view content) {
    write_result res;
    std::FILE* f = open_output_file(path);
    if (f == nullptr) {
        res.ok = false;
        res.error = cannot(path, "cannot create", errno);
        return res;
    }
    errno = 0;
    const std::size_t put = content.empty() ? 0 : std::fwrite(content.data(), 1, content.size(), f);
    if (put != content.size()) {
        const int err = errno != 0 ? errno : EIO;
        std::fclose(f);
        res.ok = false;
        res.error = cannot(path, "cannot write", err);
        return res;
    }
    errno = 0;
    if (std::fclose(f) != 0) {
        res.ok = false;
        res.error = cannot(path, "cannot write", errno != 0 ? errno : EIO);
    }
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
        s.error = cannot(s.path, "cannot write", errno != 0 ? errno : EIO);
        return false;
    }
    s.buf.clear();
    return true;
}

}  // namespace

bool stream_open(output_stream& s, const std::string& path) {
    s.path = path;
    s.buf.clear();
    s.failed = false;
    s.error.clear();
    s.f = open_output_file(path);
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
    errno = 0;
    const int rc = std::fclose(s.f);
    s.f = nullptr;
    if (rc != 0 && !s.failed) {
        s.failed = true;
        s.error = cannot(s.path, "cannot write", errno != 0 ? errno : EIO);
    }
    s.buf.clear();
    s.buf.shrink_to_fit();
    return !s.failed;
}

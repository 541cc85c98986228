#include "input/file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

file_fault read_file_bytes(const std::string& path, std::size_t most, std::string& out, int& err, std::string& refusal,
                           file_door door) {
    err = 0;
    out.clear();
    refusal = input_file_refusal(path, door == file_door::input);
    if (!refusal.empty()) return file_fault::refused;
    std::FILE* f = open_file(path, "rb");
    if (f == nullptr) {
        err = errno;
        return file_fault::cannot_open;
    }
    char buf[65536];
    for (;;) {
        const std::size_t got = std::fread(buf, 1, sizeof buf, f);
        out.append(buf, got);
        if (out.size() > most) {
            std::fclose(f);
            return file_fault::too_large;
        }
        if (got < sizeof buf) break;
    }
    if (std::ferror(f)) {
        err = errno;
        std::fclose(f);
        return file_fault::cannot_read;
    }
    std::fclose(f);
    return file_fault::none;
}

std::string refused_text(const std::string& name, const std::string& refusal) { return name + ": refused: " + refusal; }

bool read_whole_file(const std::string& path, std::string& out, std::string& error, file_door door) {
    int e = 0;
    std::string refusal;
    const file_fault fault = read_file_bytes(path, std::string::npos, out, e, refusal, door);
    if (fault == file_fault::refused) error = refused_text(path, refusal);
    else if (fault == file_fault::cannot_open) error = path + ": cannot open: " + std::strerror(e);
    else if (fault != file_fault::none) error = path + ": cannot read: " + std::strerror(e != 0 ? e : EIO);
    return fault == file_fault::none;
}

#include "input/file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

file_fault read_file_bytes(const std::string& path, std::size_t most, std::string& out, int& err) {
    err = 0;
    out.clear();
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

bool read_whole_file(const std::string& path, std::string& out, std::string& error) {
    int e = 0;
    const file_fault fault = read_file_bytes(path, std::string::npos, out, e);
    if (fault == file_fault::cannot_open) error = path + ": cannot open: " + std::strerror(e);
    else if (fault != file_fault::none) error = path + ": cannot read: " + std::strerror(e != 0 ? e : EIO);
    return fault == file_fault::none;
}

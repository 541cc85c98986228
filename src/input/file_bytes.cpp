#include "input/file_bytes.h"

#include <cerrno>
#include <cstdio>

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

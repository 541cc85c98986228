// The one checked way of writing an output file: create or replace, write,
// close, with every step checked. A failure gives a message naming the file.
// Lines are written with '\n' and stored with the system's line ending
// (CR LF on Windows, see open_output_file).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

struct write_result {
    bool ok = true;
    std::string error;
};

// Writes the whole of `content` to `path` (replacing it).
write_result write_file(const std::string& path, std::string_view content);

// A file written in pieces through a large buffer (the results table).
struct output_stream {
    std::string path;
    std::FILE* f = nullptr;
    std::string buf;
    bool failed = false;
    std::string error;
};

bool stream_open(output_stream& s, const std::string& path);
// Appends to the buffer; writes it out when it grows past its size.
bool stream_flush_if_full(output_stream& s);
bool stream_close(output_stream& s);

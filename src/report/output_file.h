// The one checked way of writing an output file, whole or not at all: the
// bytes go to a temporary file beside the target ("NAME.~HOST-PID-N.tmp"),
// which is closed and then renamed over the target in one step. A reader,
// a crash or a full disk therefore sees the previous file or the new one,
// never a part. A failure gives a message naming the file. Lines are written
// with '\n' and stored with the system's line ending (CR LF on Windows, see
// open_output_file).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

struct write_result {
    bool ok = true;
    std::string error;
};

// Under durable writes (the programs' --durable) each file is also synced to
// the disk before its rename, and its folder after it: the new file then
// survives a power cut, not only a crash of the program. For the whole
// process, set once at the start.
void set_durable_writes(bool on);
// Takes every "--durable" out of a program's arguments (up to a "--") and
// sets durable writes when there was one. Every program has the option.
void take_durable_option(std::vector<std::string>& args);

// Writes the whole of `content` to `path`, replacing it. On failure `path`
// is left as it was and no temporary stays behind.
write_result write_file(const std::string& path, std::string_view content);

// The name beside `path` that keeps the rows of a table whose writing failed.
std::string partial_path(const std::string& path);

// A file written in pieces through a large buffer (the results table). It
// takes the place of `path` when it is closed.
struct output_stream {
    std::string path;
    std::string tmp;   // the temporary being written
    std::FILE* f = nullptr;
    std::string buf;
    bool failed = false;
    std::string error;
};

bool stream_open(output_stream& s, const std::string& path);
// Appends to the buffer; writes it out when it grows past its size.
bool stream_flush_if_full(output_stream& s);
// Writes the rest and renames the file onto `path`. After a failed write the
// previous `path` stays as it was and the rows written so far are kept as
// partial_path(path), which the error names.
bool stream_close(output_stream& s);

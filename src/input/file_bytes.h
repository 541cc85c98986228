// Reading a whole input file into memory by its ISO-8859-1 name, in binary
// (no line-end translation). Each program words the failure its own way;
// this only says which it was.
#pragma once

#include <cstddef>
#include <string>

enum class file_fault { none, cannot_open, too_large, cannot_read };

// The bytes of the file at `path` into `out`, reading no more than `most`
// bytes past which the file counts as too large. `err` is the errno of a
// failed open or read.
file_fault read_file_bytes(const std::string& path, std::size_t most, std::string& out, int& err);

// The whole file, of any size, or `error` set to one line naming it
// ("PATH: cannot open: REASON" or "PATH: cannot read: REASON"), as the
// tools word it.
bool read_whole_file(const std::string& path, std::string& out, std::string& error);

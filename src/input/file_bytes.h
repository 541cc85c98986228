// Reading a whole input file into memory by its ISO-8859-1 name, in binary
// (no line-end translation). Each program words the failure its own way;
// this only says which it was. Every file is checked at the door, before it
// is opened: what is not a regular file (a folder, a FIFO, a device) is
// refused, so that nothing of it is read or shown and a FIFO cannot hold the
// program; the inputs the user names (a case, a propellant file, a burn-rate
// table, a firing) are refused as well when a link leads outside the working
// folder.
#pragma once

#include <cstddef>
#include <string>

enum class file_fault { none, refused, cannot_open, too_large, cannot_read };

// Which files pass the door.
enum class file_door {
    regular,   // any regular file, also through a link
    input,     // a regular file, through links that stay inside the working folder
};

// The bytes of the file at `path` into `out`, reading no more than `most`
// bytes past which the file counts as too large. `err` is the errno of a
// failed open or read; `refusal` says why the door refused it.
file_fault read_file_bytes(const std::string& path, std::size_t most, std::string& out, int& err, std::string& refusal,
                           file_door door = file_door::input);

// The line of a refused file: "PATH: refused: WHY".
std::string refused_text(const std::string& name, const std::string& refusal);

// The whole file, of any size, or `error` set to one line naming it
// ("PATH: cannot open: REASON", "PATH: cannot read: REASON" or
// "PATH: refused: WHY"), as the tools word it.
bool read_whole_file(const std::string& path, std::string& out, std::string& error, file_door door = file_door::input);

// STUB
#include "report/output_file.h"
write_result write_file(const std::string&, std::string_view) { return {}; }
bool stream_open(output_stream&, const std::string&) { return true; }
bool stream_flush_if_full(output_stream&) { return true; }
bool stream_close(output_stream&) { return true; }

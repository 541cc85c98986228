// STUB
#include "report/command.h"
// Starts no process: whatever the command, the result is -1.
int run_command(const std::string&) { return -1; }
void delete_temp_text_files() {}

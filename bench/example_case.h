// The bundled example's case text, read from the source tree, for the
// benchmarks.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

inline std::string example_text() {
    std::ifstream in(std::string(QUEIMA_SOURCE_DIR) + "/examples/motor_exemplo/casos/motor_exemplo.txt", std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

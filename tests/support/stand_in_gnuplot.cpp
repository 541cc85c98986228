// A stand-in for the user's gnuplot.exe in the Windows tests. Each start
// records, in the working directory, under the next free number N:
//   call-N-args.txt   its arguments, one per line in brackets;
//   call-N-stdin.txt  the bytes it read on standard input;
//   call-N-files.txt  for each quoted name ending in .txt in
//                     that input: "found NAME" or "missing NAME", opened as
//                     gnuplot for Windows opens the data files its script
//                     names: the name's bytes converted to UTF-16 in the
//                     encoding of "set encoding" (ISO-8859-1 when the
//                     arguments set iso_8859_1, the ANSI code page otherwise),
//                     then _wfopen.
// It copies the files of ./temp/ into ./temp-seen/ (the frames are gone
// after the run), writes an empty image for each "set out '...'" of its
// script (the program checks that each chart was drawn), and exits with the
// number in stand-in-status.txt, 0 without that file (and then writes no
// image).
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

bool exists(const std::string& name) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

// A data file of the script, its name read in ISO-8859-1 (each byte the
// character of the same number) or in the ANSI code page.
bool data_file_exists(const std::string& name, bool latin1) {
    if (!latin1) return exists(name);
    std::wstring w;
    for (const char ch : name) w.push_back(static_cast<wchar_t>(static_cast<unsigned char>(ch)));
    std::FILE* f = _wfopen(w.c_str(), L"rb");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

void write(const std::string& name, const std::string& text) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// The quoted names after "set out '" or "set output '" in a script, with
// '' read as one quote.
std::vector<std::string> image_names(const std::string& script) {
    std::vector<std::string> out;
    for (const char* key : {"set out '", "set output '"}) {
        for (std::size_t at = script.find(key); at != std::string::npos; at = script.find(key, at + 1)) {
            std::string name;
            for (std::size_t i = at + std::strlen(key); i < script.size() && script[i] != '\n'; ++i) {
                if (script[i] != '\'') {
                    name.push_back(script[i]);
                } else if (i + 1 < script.size() && script[i + 1] == '\'') {
                    name.push_back('\'');
                    ++i;
                } else {
                    out.push_back(name);
                    break;
                }
            }
        }
    }
    return out;
}

// An empty file by its ISO-8859-1 name (the program's names, each byte the
// character of the same number), as the program looks for it.
void touch(const std::string& name) {
    std::wstring w;
    for (const char ch : name) w.push_back(static_cast<wchar_t>(static_cast<unsigned char>(ch)));
    if (std::FILE* f = _wfopen(w.c_str(), L"wb")) std::fclose(f);
}

bool ends_with(const std::string& s, const char* tail) {
    const std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool reads_input = false;
    bool latin1 = false;
    for (int i = 1; i < argc; ++i) {
        reads_input = reads_input || std::string(argv[i]) == "-";
        latin1 = latin1 || std::string(argv[i]) == "set encoding iso_8859_1";
    }
    std::string input;
    if (reads_input) {
        _setmode(_fileno(stdin), _O_BINARY);
        char buf[65536];
        std::size_t got = 0;
        while ((got = std::fread(buf, 1, sizeof buf, stdin)) > 0) input.append(buf, got);
    }

    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory("temp", ec)) {
        fs::create_directories("temp-seen", ec);
        for (const auto& e : fs::directory_iterator("temp", ec))
            if (e.is_regular_file(ec))
                fs::copy_file(e.path(), fs::path("temp-seen") / e.path().filename(), fs::copy_options::overwrite_existing, ec);
    }

    int n = 1;
    while (exists("call-" + std::to_string(n) + "-args.txt")) ++n;
    const std::string base = "call-" + std::to_string(n);

    std::string args;
    for (int i = 1; i < argc; ++i) args += std::string("[") + argv[i] + "]\n";
    std::string files;
    for (std::size_t q = input.find('\''); q != std::string::npos; q = input.find('\'', q + 1)) {
        const std::size_t e = input.find('\'', q + 1);
        if (e == std::string::npos) break;
        const std::string name = input.substr(q + 1, e - q - 1);
        if (ends_with(name, ".txt")) files += (data_file_exists(name, latin1) ? "found " : "missing ") + name + "\n";
        q = e;
    }
    write(base + "-stdin.txt", input);
    write(base + "-files.txt", files);
    write(base + "-args.txt", args);   // last: its presence marks a complete record

    int status = 0;
    if (std::FILE* f = std::fopen("stand-in-status.txt", "rb")) {
        if (std::fscanf(f, "%d", &status) != 1) status = 0;
        std::fclose(f);
    }
    // The script: on standard input from the launcher, else the file named
    // by the last argument.
    std::string script = input;
    if (!reads_input && argc > 1) {
        if (std::FILE* f = std::fopen(argv[argc - 1], "rb")) {
            char buf[65536];
            std::size_t got = 0;
            while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) script.append(buf, got);
            std::fclose(f);
        }
    }
    if (status == 0)
        for (const std::string& image : image_names(script)) touch(image);
    return status;
}

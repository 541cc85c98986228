// The include rule of docs/ARCHITECTURE.md, checked on the sources: a module
// is a header with its .cpp (src/FOLDER/NAME.h and .cpp), and
//   - no circle runs between modules, nor between folders;
//   - no program's folder (one with a main.cpp) includes another program's;
//   - each folder includes exactly the folders that its row of the table in
//     docs/ARCHITECTURE.md names ("all of the above": any folder of the rows
//     above it).
// ctest -R IncludeRule runs these alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using graph = std::map<std::string, std::set<std::string>>;

const fs::path src_dir() { return fs::path(QUEIMA_SOURCE_DIR) / "src"; }

std::string folder_of(const std::string& module) { return module.substr(0, module.find('/')); }

// Module -> the modules it includes (itself left out), for every .h and .cpp
// under src/; an include that names no file under src/ (a library's) is
// not counted.
graph module_includes() {
    graph g;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(src_dir())) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        fs::path rel = fs::relative(e.path(), src_dir());
        const std::string module = rel.replace_extension().generic_string();
        g[module];
        for (const std::string& line : lines_of(read_text(e.path()))) {
            const std::size_t hash = line.find_first_not_of(" \t");
            if (hash == std::string::npos || line.compare(hash, 1, "#") != 0) continue;
            const std::size_t word = line.find_first_not_of(" \t", hash + 1);
            if (word == std::string::npos || line.compare(word, 7, "include") != 0) continue;
            const std::size_t open = line.find('"', word);
            const std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
            if (close == std::string::npos) continue;
            const std::string target = line.substr(open + 1, close - open - 1);
            if (!fs::exists(src_dir() / target)) continue;
            const std::string to = fs::path(target).replace_extension().generic_string();
            if (to != module) g[module].insert(to);
        }
    }
    return g;
}

graph folder_includes(const graph& modules) {
    graph g;
    for (const auto& [from, tos] : modules) {
        g[folder_of(from)];
        for (const std::string& to : tos)
            if (folder_of(to) != folder_of(from)) g[folder_of(from)].insert(folder_of(to));
    }
    return g;
}

// The circles of a graph: its strongly connected parts of more than one
// node (Tarjan), each as "a -> b -> ... ".
std::vector<std::string> circles(const graph& g) {
    std::map<std::string, int> index, low;
    std::vector<std::string> stack;
    std::set<std::string> on_stack;
    std::vector<std::string> out;
    int next = 0;
    std::function<void(const std::string&)> visit = [&](const std::string& v) {
        index[v] = low[v] = next++;
        stack.push_back(v);
        on_stack.insert(v);
        const auto it = g.find(v);
        if (it != g.end())
            for (const std::string& w : it->second) {
                if (!index.count(w)) {
                    visit(w);
                    low[v] = std::min(low[v], low[w]);
                } else if (on_stack.count(w)) {
                    low[v] = std::min(low[v], index[w]);
                }
            }
        if (low[v] != index[v]) return;
        std::vector<std::string> part;
        for (;;) {
            const std::string w = stack.back();
            stack.pop_back();
            on_stack.erase(w);
            part.push_back(w);
            if (w == v) break;
        }
        if (part.size() < 2) return;
        std::sort(part.begin(), part.end());
        std::string text;
        for (const std::string& w : part) text += w + " ";
        out.push_back(text);
    };
    for (const auto& [v, tos] : g)
        if (!index.count(v)) visit(v);
    return out;
}

// The "includes" column of the folder table: folder -> the folders named.
std::map<std::string, std::set<std::string>> architecture_table() {
    std::map<std::string, std::set<std::string>> out;
    std::set<std::string> above;
    for (const std::string& line : lines_of(read_text(fs::path(QUEIMA_SOURCE_DIR) / "docs" / "ARCHITECTURE.md"))) {
        if (line.rfind("| `src/", 0) != 0) continue;
        const std::size_t end = line.find("/`", 7);
        if (end == std::string::npos) continue;
        const std::string folder = line.substr(7, end - 7);
        if (folder.find('/') != std::string::npos) continue;   // src/studio/web/: no C++
        const std::size_t bar = line.find_last_of('|', line.size() - 2);
        std::string cell = line.substr(bar + 1);
        cell = cell.substr(0, cell.rfind('|'));
        // A remark in parentheses says why: it names no folder.
        std::string bare;
        int depth = 0;
        for (char ch : cell) {
            if (ch == '(') ++depth;
            else if (ch == ')') --depth;
            else if (depth == 0) bare += ch;
        }
        cell = bare;
        std::set<std::string>& names = out[folder];
        if (cell.find("all of the above") != std::string::npos) {
            names = above;
        } else {
            std::string word;
            for (char ch : cell + ",") {
                if (ch == ',') {
                    const std::size_t b = word.find_first_not_of(' '), e = word.find_last_not_of(' ');
                    if (b != std::string::npos) word = word.substr(b, e - b + 1);
                    if (b != std::string::npos && word != "nothing of the project") names.insert(word);
                    word.clear();
                } else {
                    word += ch;
                }
            }
        }
        above.insert(folder);
    }
    return out;
}

std::string joined(const std::set<std::string>& s) {
    std::string out;
    for (const std::string& w : s) out += (out.empty() ? "" : ", ") + w;
    return out.empty() ? "nothing of the project" : out;
}

}  // namespace

TEST(IncludeRule, NoCircleBetweenModules) {
    for (const std::string& c : circles(module_includes())) ADD_FAILURE() << "modules in a circle: " << c;
}

TEST(IncludeRule, NoCircleBetweenFolders) {
    for (const std::string& c : circles(folder_includes(module_includes()))) ADD_FAILURE() << "folders in a circle: " << c;
}

TEST(IncludeRule, NoProgramIncludesAnotherProgram) {
    const graph folders = folder_includes(module_includes());
    std::set<std::string> programs;
    for (const auto& [f, tos] : folders)
        if (fs::exists(src_dir() / f / "main.cpp")) programs.insert(f);
    EXPECT_TRUE(programs.count("driver") && programs.count("sweep") && programs.count("fit"));
    for (const auto& [f, tos] : folders)
        for (const std::string& to : tos)
            if (programs.count(f) && programs.count(to)) ADD_FAILURE() << "the program of src/" << f << "/ includes src/" << to << "/";
}

TEST(IncludeRule, EachFolderIncludesWhatTheArchitectureSays) {
    const graph folders = folder_includes(module_includes());
    const std::map<std::string, std::set<std::string>> table = architecture_table();
    for (const auto& [f, tos] : folders) {
        const auto row = table.find(f);
        if (row == table.end()) {
            ADD_FAILURE() << "src/" << f << "/ has no row in docs/ARCHITECTURE.md";
            continue;
        }
        EXPECT_EQ(joined(tos), joined(row->second)) << "src/" << f << "/: what it includes, and what its row says";
    }
    for (const auto& [f, names] : table)
        if (!folders.count(f)) ADD_FAILURE() << "docs/ARCHITECTURE.md has a row for src/" << f << "/, which holds no source";
}

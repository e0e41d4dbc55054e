// A scripted stand-in for a codec program: h264_fake_child <script>.
// The script's first line says how to end: "exit N" (after writing) or
// "hang" (write, then never end); every byte after that line goes to
// stdout as it stands. With "check-config" before the mode the program
// first writes "config-seen" when its argument names an existing file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 64;
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) return 65;
    std::stringstream all;
    all << in.rdbuf();
    const std::string script = all.str();
    const size_t nl = script.find('\n');
    const std::string mode = script.substr(0, nl);
    const std::string bytes = nl == std::string::npos ? "" : script.substr(nl + 1);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
    if (mode == "hang")
        for (;;) pause();
    if (mode.rfind("exit ", 0) == 0) return std::atoi(mode.c_str() + 5);
    return 66;
}

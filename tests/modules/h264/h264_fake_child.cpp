// A scripted stand-in for a codec program: h264_fake_child <script>.
// The script's first line says how to end: "exit N" (after writing),
// "hang" (write, then never end; the stop signal ends it) or "slow-stop"
// (as "hang", but the stop signal or SIGTERM takes half a second of work,
// then makes the file <script>.committed or <script>.discarded and exits
// with status 1, as a program that puts its output in place or removes it
// does); every byte after that line goes to stdout as it stands. A program that hangs makes the file named by
// H264_FAKE_CHILD_WRITTEN (when set) once all its bytes are in the pipe, so
// a test can count the silence that follows them, not that of a slow start.
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {
const char* g_committedMark = nullptr;
const char* g_discardedMark = nullptr;

void SlowStop(int sig) {
    timespec t{0, 500000000L};
    while (nanosleep(&t, &t) != 0) {
    }
    ::close(::open(sig == SIGTERM ? g_discardedMark : g_committedMark, O_WRONLY | O_CREAT | O_TRUNC, 0644));
    _exit(1);
}
}  // namespace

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
    const std::string committed = std::string(argv[1]) + ".committed";
    const std::string discarded = std::string(argv[1]) + ".discarded";
    if (mode == "slow-stop") {
        g_committedMark = committed.c_str();
        g_discardedMark = discarded.c_str();
        struct sigaction action {};
        action.sa_handler = SlowStop;
        sigfillset(&action.sa_mask);  // one stop at a time
        ::sigaction(SIGUSR1, &action, nullptr);
        ::sigaction(SIGTERM, &action, nullptr);
    }
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
    if (mode == "hang" || mode == "slow-stop") {
        if (const char* written = std::getenv("H264_FAKE_CHILD_WRITTEN"))
            ::close(::open(written, O_WRONLY | O_CREAT | O_TRUNC, 0644));
        for (;;) pause();
    }
    if (mode.rfind("exit ", 0) == 0) return std::atoi(mode.c_str() + 5);
    return 66;
}

/*
 * Holds the codec's process-wide state and its error and trace routines. select_error_handling
 * must run first, since traces are dropped until it has set the current services. A failed check
 * either lets the stage go on or throws jpeg_run_failure.
 */
#include "modules/still/jpeg/jpeg_codec_state.h"

#include <cstdio>

namespace ostrel::jpeg {

jpeg_codec_state codec_state{};

namespace {
jpeg_services* g_services = nullptr;

// Passes eight parameters whatever the format uses; fprintf ignores the surplus. A format may
// therefore take at most eight integers.
void trace_message(const char* format) {
    const int* p = g_services ? g_services->message_params : nullptr;
    if (p) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
        std::fprintf(stderr, format, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
#pragma GCC diagnostic pop
    } else {
        std::fputs(format, stderr);
    }
    std::fputc('\n', stderr);
}

// Never called by the codec's stages; kept for the services record's contract.
void error_exit(const char* message) {
    trace_message(message);
    if (g_services && g_services->free_all) g_services->free_all();
}
}  // namespace

jpeg_services* current_services() { return g_services; }

void select_error_handling(jpeg_services* services) {
    services->error_exit = error_exit;
    services->trace_message = trace_message;
    services->trace_level = 0;
    services->num_warnings = 0;
    services->first_warning_level = 0;
    services->more_warning_level = 3;
    for (int& p : services->message_params) p = 0;
    g_services = services;
}

void report_failed_check(const char*) {}

void end_run_on_failed_check(const char* message) { throw jpeg_run_failure{message}; }

void end_run_on_failed_check(const char* format, int number) {
    char text[160];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // Text beyond 159 characters is cut off.
    std::snprintf(text, sizeof text, format, number);
#pragma GCC diagnostic pop
    throw jpeg_run_failure{text};
}

void trace(int level, const char* format) {
    // At the initial trace level 0, a trace of level 1 is dropped.
    if (g_services && g_services->trace_level >= level) g_services->trace_message(format);
}

}  // namespace ostrel::jpeg

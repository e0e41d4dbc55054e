#include "modules/still/jpeg/jpeg_run_context.h"

#include <cstdio>

#include "modules/still/jpeg/jpeg_memory.h"

namespace ostrel::jpeg {

namespace {
jpeg_services* active_services() {
    jpeg_run_context* run = detail::active_run();
    return run ? &run->services : nullptr;
}

void trace_message(const char* format) {
    const jpeg_services* services = active_services();
    const int* p = services ? services->message_params : nullptr;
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
    if (jpeg_services* services = active_services(); services && services->free_all) services->free_all();
}
}  // namespace

// The context lives on the entry point's stack; a context made during a run
// (none is today) would hand the slot back to the outer one.
jpeg_run_context::jpeg_run_context() : previous_(detail::active_run()) {
    detail::active_run() = this;
    select_error_handling(&services);
    select_memory_manager(&services);
}

jpeg_run_context::~jpeg_run_context() {
    // A run that ended early may still hold memory: give it back while the
    // run is still the active one, which the memory manager works on.
    if (services.free_all) services.free_all();
    detail::active_run() = previous_;
}

jpeg_services* current_services() { return active_services(); }

void select_error_handling(jpeg_services* services) {
    services->error_exit = error_exit;
    services->trace_message = trace_message;
    services->trace_level = 0;
    services->num_warnings = 0;
    services->first_warning_level = 0;
    services->more_warning_level = 3;
    for (int& p : services->message_params) p = 0;
}

void report_failed_check(const char*) {}

void end_run_on_failed_check(const char* message) { throw jpeg_run_failure{message}; }

void end_run_on_failed_check(const char* format, int number) {
    char text[160];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(text, sizeof text, format, number);
#pragma GCC diagnostic pop
    throw jpeg_run_failure{text};
}

void trace(int level, const char* format) {
    const jpeg_services* services = active_services();
    if (services && services->trace_level >= level) services->trace_message(format);
}

}  // namespace ostrel::jpeg

/*
 * Ties a run's services record to its context, installs the error and memory operations, and gives
 * the memory back when the context is destroyed. A stage that cannot continue calls
 * end_run_on_failed_check, which throws jpeg_run_failure instead of returning.
 */
#include "modules/still/jpeg/jpeg_run_context.h"

#include <cstdio>

#include "modules/still/jpeg/jpeg_memory.h"

namespace ostrel::jpeg {

namespace {
void trace_message(jpeg_services* services, const char* format) {
    // All eight parameters are passed whatever the format uses, since printf ignores surplus
    // arguments. Without services the text goes out unformatted, so a "%d" appears literally.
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
void error_exit(jpeg_services* services, const char* message) {
    trace_message(services, message);
    if (services && services->free_all) services->free_all(services);
}
}  // namespace

jpeg_run_context::jpeg_run_context() {
    // run_of follows this pointer without a check, so it is set before the record goes to either
    // selector.
    services.run = this;
    select_error_handling(&services);
    select_memory_manager(&services);
}

// A run that ended early may still hold memory: give it back.
jpeg_run_context::~jpeg_run_context() {
    if (services.free_all) services.free_all(&services);
}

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
    // Text beyond 159 characters is cut; the exception's std::string copies the buffer before it
    // goes out of scope.
    std::snprintf(text, sizeof text, format, number);
#pragma GCC diagnostic pop
    throw jpeg_run_failure{text};
}

void trace(jpeg_services* services, int level, const char* format) {
    // At the initial trace_level 0, a level 0 message is written and a level 1 message dropped.
    if (services && services->trace_level >= level) services->trace_message(services, format);
}

}  // namespace ostrel::jpeg

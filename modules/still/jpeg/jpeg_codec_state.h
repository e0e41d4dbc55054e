#pragma once
// The codec's process-wide run state (one encoder or decoder run at a time),
// its error handling and traces.
#include <cstdint>
#include <string>

#include "modules/still/jpeg/jpeg_records.h"

struct LumImage;

namespace ostrel::jpeg {

struct jpeg_codec_state {
    jboolean decode_failed;

    // JFIF writer: count instead of write.
    jboolean count_only;
    int64_t byte_counter;

    // Decoder input refill: simulated channel.
    jboolean channel_errors;
    float error_probability;
    int32_t flipped_bits;

    const LumImage* input_image;
    int32_t input_row;
    LumImage* output_image;
    int32_t output_row;
};

extern jpeg_codec_state codec_state;

// The services of the run in progress (set by select_error_handling).
jpeg_services* current_services();

// Sets the error-exit and trace operations, trace level 0, the warning
// counters, and makes the services the process-wide ones.
void select_error_handling(jpeg_services* services);

// A failed check that the stage survives: no visible effect.
void report_failed_check(const char* message);

// A failed check whose continuation would use missing memory or a missing
// object: the run ends. The entry point catches jpeg_run_failure, releases
// the run's memory and reports the failure; nothing after the check runs.
struct jpeg_run_failure {
    std::string message;
};
[[noreturn]] void end_run_on_failed_check(const char* message);
// The same, with the one number some messages carry ("case %d").
[[noreturn]] void end_run_on_failed_check(const char* format, int number);

// A trace of the given level: written when the services' level allows.
void trace(int level, const char* format);

}  // namespace ostrel::jpeg

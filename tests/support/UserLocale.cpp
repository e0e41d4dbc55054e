// Linked into every test program: a suite runs in the locale its environment
// names, as the program does (Qt adopts the user's locale at start-up), so
// that under LC_ALL=de_DE.UTF-8 the code meets the decimal comma the
// program meets.
//
// OSTREL_TEST_DECIMAL_COMMA=1 (set by decimal_comma_locale.sh, which runs
// chosen suites again under a German locale) asks for a locale whose
// decimal point is ','; a run that did not get one fails instead of passing
// in the C locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

namespace {

class DecimalCommaCheck : public ::testing::Environment {
public:
    void SetUp() override {
        const char* asked = std::getenv("OSTREL_TEST_DECIMAL_COMMA");
        if (!asked || std::strcmp(asked, "1") != 0) return;
        const char* point = std::localeconv()->decimal_point;
        ASSERT_STREQ(point, ",") << "the run asks for a decimal-comma locale, but "
                                 << std::setlocale(LC_NUMERIC, nullptr) << " was taken";
    }
};

const bool g_adopted = [] {
    std::setlocale(LC_ALL, "");
    ::testing::AddGlobalTestEnvironment(new DecimalCommaCheck);
    return true;
}();

}  // namespace

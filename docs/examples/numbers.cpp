// Formats numbers as display texts and reads them back, strictly and leniently.
#include <cstdio>
#include <string>

#include <orlit/util/tt.h>

int main() {
    // Formatting: a dot as the decimal point and no digit grouping, whatever the locale.
    std::printf("%s\n", tt::getFString(false, 2.5f, 2).c_str());     // fixed notation
    std::printf("%s\n", tt::getEString(false, 1234.5f, 3).c_str());  // exponent notation
    std::printf("%s\n", tt::getIString(true, 42).c_str());           // an explicit plus sign

    // Strict parsing: the whole text must be the number; the output is written only on success.
    int count = -1;
    bool ok = tt::getValidInt("42", count);
    std::printf("\"42\": %s, %d\n", ok ? "accepted" : "refused", count);
    ok = tt::getValidInt(" 42", count);  // a space is not part of a number: count keeps 42
    std::printf("\" 42\": %s, %d\n", ok ? "accepted" : "refused", count);
    float value = 0.0f;
    ok = tt::getValidFloat("1.5e3", value);
    std::printf("\"1.5e3\": %s, %g\n", ok ? "accepted" : "refused", value);

    // Lenient parsing, for what a user typed: "inf" stands for the largest float.
    float limit = 0.0f;
    tt::stringToFloat("inf", limit, true, false);
    std::printf("\"inf\": %s\n", tt::floatToEInfString(limit, true).c_str());
    return 0;
}

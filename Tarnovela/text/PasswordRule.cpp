#include "text/PasswordRule.h"

#include <unicode/regex.h>

#include <limits>
#include <memory>

namespace PasswordRule {

namespace {

// Tried at every position, the search would rescan the rest of the line from each one: quadratic
// in the length of a pasted or posted text. The best start on a line is its first position, so
// the search is anchored to line starts, which gives the same answer in linear time.
constexpr char16_t pattern[] = u"(?m)^(?=.*[A-Z])(?=.*[\\W_])";

const icu::RegexPattern *compiledPattern()
{
    static const std::unique_ptr<icu::RegexPattern> compiled = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexPattern> result(
            icu::RegexPattern::compile(icu::UnicodeString(pattern), 0, status));
        return U_SUCCESS(status) ? std::move(result) : nullptr;
    }();
    return compiled.get();
}

} // namespace

bool accepts(QStringView password)
{
    const icu::RegexPattern *rule = compiledPattern();
    if (!rule || password.size() > std::numeric_limits<int32_t>::max())
        return false;
    // Reads the QString's UTF-16 in place.
    const icu::UnicodeString text(false, password.utf16(), int32_t(password.size()));
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::RegexMatcher> matcher(rule->matcher(text, status));
    if (U_FAILURE(status))
        return false;
    const bool found = matcher->find(status);
    return U_SUCCESS(status) && found;
}

} // namespace PasswordRule

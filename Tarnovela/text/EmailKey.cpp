#include "text/EmailKey.h"

#include <unicode/idna.h>
#include <unicode/normalizer2.h>

#include <limits>
#include <memory>

namespace EmailKey {

namespace {

icu::UnicodeString viewOf(QStringView text)
{
    // Reads the QString's UTF-16 in place.
    return icu::UnicodeString(false, text.utf16(), int32_t(text.size()));
}

QString toQString(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// Falls back to the text as it is when ICU cannot give its data, so a key is always one the
// same address gives again.
icu::UnicodeString normalized(const icu::Normalizer2 *normalizer, const icu::UnicodeString &text)
{
    UErrorCode status = U_ZERO_ERROR;
    if (!normalizer)
        return text;
    icu::UnicodeString out = normalizer->normalize(text, status);
    return U_SUCCESS(status) ? out : text;
}

const icu::Normalizer2 *nfkc()
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *instance = icu::Normalizer2::getNFKCInstance(status);
    return U_SUCCESS(status) ? instance : nullptr;
}

const icu::Normalizer2 *nfkcCasefold()
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *instance = icu::Normalizer2::getNFKCCasefoldInstance(status);
    return U_SUCCESS(status) ? instance : nullptr;
}

const icu::IDNA *uts46()
{
    // Nontransitional, as browsers and registries now read names: "ß" and "ς" in a domain
    // stay what they are instead of becoming "ss" and "σ".
    static const std::unique_ptr<icu::IDNA> instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::IDNA> idna(icu::IDNA::createUTS46Instance(
            UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE, status));
        return U_SUCCESS(status) ? std::move(idna) : nullptr;
    }();
    return instance.get();
}

icu::UnicodeString domainKey(const icu::UnicodeString &domain)
{
    if (const icu::IDNA *idna = uts46()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::IDNAInfo info;
        icu::UnicodeString out;
        idna->nameToUnicode(domain, out, info, status);
        if (U_SUCCESS(status) && !info.hasErrors() && !out.isEmpty())
            return out;
    }
    return normalized(nfkcCasefold(), domain);
}

} // namespace

QString of(QStringView email)
{
    const QStringView trimmed = email.trimmed();
    if (trimmed.size() > std::numeric_limits<int32_t>::max() / 4)
        return trimmed.toString();
    // NFKC first, so that a full-width or small commercial at splits the address as "@" does.
    const icu::UnicodeString whole = normalized(nfkc(), viewOf(trimmed));
    const int32_t at = whole.lastIndexOf(char16_t(u'@'));
    if (at < 0)
        return toQString(normalized(nfkcCasefold(), whole));
    icu::UnicodeString key = normalized(nfkcCasefold(), icu::UnicodeString(whole, 0, at));
    key.append(char16_t(u'@'));
    key.append(domainKey(icu::UnicodeString(whole, at + 1)));
    return toQString(key);
}

} // namespace EmailKey

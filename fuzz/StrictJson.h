// An independent judge of what counts as JSON, for the fuzzer's comparison of the two decoders:
// the grammar of RFC 8259, UTF-8 text, escapes that form whole UTF-16 characters, and at most
// 1024 nested objects and arrays. Qt's reader is more lenient on some of it (".5", "1.",
// "\x", a lone surrogate, raw control characters, a byte order mark), so the judge, not Qt,
// says which bodies must fail as not JSON.
#pragma once

#include <QByteArray>

#include <charconv>
#include <cstdint>
#include <system_error>

class StrictJson
{
public:
    enum class Verdict {
        Invalid,
        Valid,
        // JSON with an extreme number: beyond a double's range (1e400), so small that it reads
        // as 0 (1e-400), or with an exponent of more than 18 digits. Qt refuses the first two
        // and simdjson the last.
        ValidExtremeNumber,
    };

    static Verdict check(const QByteArray &text) { return StrictJson(text).run(); }

private:
    explicit StrictJson(const QByteArray &text)
        : m_at(text.constData())
        , m_end(text.constData() + text.size())
    {}

    Verdict run()
    {
        skipSpace();
        if (!value(1))
            return Verdict::Invalid;
        skipSpace();
        if (m_at != m_end)
            return Verdict::Invalid;
        return m_extreme ? Verdict::ValidExtremeNumber : Verdict::Valid;
    }

    bool atChar(char c) const { return m_at != m_end && *m_at == c; }
    bool atDigit() const { return m_at != m_end && *m_at >= '0' && *m_at <= '9'; }

    void skipSpace()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r'))
            ++m_at;
    }

    bool literal(const char *word)
    {
        for (; *word; ++word, ++m_at) {
            if (!atChar(*word))
                return false;
        }
        return true;
    }

    // depth is the nesting level an object or array here would have.
    bool value(int depth)
    {
        if (m_at == m_end)
            return false;
        switch (*m_at) {
        case '{':
            return object(depth);
        case '[':
            return array(depth);
        case '"':
            return string();
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            return number();
        }
    }

    bool object(int depth)
    {
        if (depth > 1024)
            return false;
        ++m_at;
        skipSpace();
        if (atChar('}')) {
            ++m_at;
            return true;
        }
        while (true) {
            skipSpace();
            if (!atChar('"') || !string())
                return false;
            skipSpace();
            if (!atChar(':'))
                return false;
            ++m_at;
            skipSpace();
            if (!value(depth + 1))
                return false;
            skipSpace();
            if (atChar('}')) {
                ++m_at;
                return true;
            }
            if (!atChar(','))
                return false;
            ++m_at;
        }
    }

    bool array(int depth)
    {
        if (depth > 1024)
            return false;
        ++m_at;
        skipSpace();
        if (atChar(']')) {
            ++m_at;
            return true;
        }
        while (true) {
            skipSpace();
            if (!value(depth + 1))
                return false;
            skipSpace();
            if (atChar(']')) {
                ++m_at;
                return true;
            }
            if (!atChar(','))
                return false;
            ++m_at;
        }
    }

    bool number()
    {
        const char *start = m_at;
        if (atChar('-'))
            ++m_at;
        if (atChar('0')) {
            ++m_at;
        } else {
            if (!atDigit())
                return false;
            while (atDigit())
                ++m_at;
        }
        if (atChar('.')) {
            ++m_at;
            if (!atDigit())
                return false;
            while (atDigit())
                ++m_at;
        }
        if (atChar('e') || atChar('E')) {
            ++m_at;
            if (atChar('+') || atChar('-'))
                ++m_at;
            if (!atDigit())
                return false;
            const char *digits = m_at;
            while (atDigit())
                ++m_at;
            if (m_at - digits > 18)
                m_extreme = true;
        }
        double parsed = 0;
        if (std::from_chars(start, m_at, parsed).ec == std::errc::result_out_of_range)
            m_extreme = true;
        return true;
    }

    int hex4()
    {
        int unit = 0;
        for (int i = 0; i < 4; ++i, ++m_at) {
            if (m_at == m_end)
                return -1;
            const char c = *m_at;
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0)
                return -1;
            unit = unit * 16 + digit;
        }
        return unit;
    }

    bool escape()
    {
        if (m_at == m_end)
            return false;
        const char c = *m_at++;
        if (c != 'u')
            return c == '"' || c == '\\' || c == '/' || c == 'b' || c == 'f' || c == 'n' || c == 'r'
                   || c == 't';
        const int unit = hex4();
        if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF))
            return false;
        if (unit < 0xD800 || unit > 0xDBFF)
            return true;
        if (!literal("\\u"))
            return false;
        const int low = hex4();
        return low >= 0xDC00 && low <= 0xDFFF;
    }

    // One UTF-8 sequence of two to four bytes, well formed (no overlong form, no surrogate,
    // nothing beyond U+10FFFF).
    bool multiByte()
    {
        const auto byte = [this](qsizetype i) {
            return std::uint8_t(m_at[i]);
        };
        const std::uint8_t lead = byte(0);
        int length = 0;
        std::uint32_t code = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (m_end - m_at < length)
            return false;
        for (int i = 1; i < length; ++i) {
            if ((byte(i) & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (byte(i) & 0x3F);
        }
        if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF)))
            || (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        m_at += length;
        return true;
    }

    bool string()
    {
        ++m_at;
        while (m_at != m_end) {
            const std::uint8_t c = std::uint8_t(*m_at);
            if (c == '"') {
                ++m_at;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                ++m_at;
                if (!escape())
                    return false;
            } else if (c < 0x80) {
                ++m_at;
            } else if (!multiByte()) {
                return false;
            }
        }
        return false;
    }

    const char *m_at;
    const char *const m_end;
    bool m_extreme = false;
};

// The definition of JsonRecord::decode: one pass over the body with simdjson's On Demand
// parser, straight into the record, by the rules in JsonRecord.h.
//
// Every value is read or checked, those of unlisted keys too, so a body that is not JSON fails
// as a whole wherever the fault is. Of a key given twice the last value counts, as when an
// object is read into a map; each of them must still be valid JSON. An integer field takes any
// JSON number whose value is a whole number that fits 64 bits ("42", "42.0", "4.2e1"). Strings
// must be UTF-8 whose escapes form whole UTF-16 characters: a lone surrogate fails the body.
// Objects and arrays nest at most 1024 deep.
//
// simdjson's header is large, so only the files that instantiate decode include this one
// (WireRecords.cpp for the app's records).
#pragma once

#include "models/JsonRecord.h"

#include <simdjson.h>

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace JsonRecord {

namespace detail {

namespace ondemand = simdjson::ondemand;

inline constexpr int maxNesting = 1024;

// What reading one value came to. Mismatch: valid JSON of another shape than the field's, which
// fails the record unless a later value of the same key replaces it. Invalid: the body is not
// JSON, which ends the decoding at once.
enum class Read { Ok, Mismatch, Invalid };

// Where a field stands after the values of its key read so far.
enum class FieldState { Missing, Null, Ok, Mismatch };

// Reads a value that no field takes, only to check that it is JSON. depth counts the objects
// and arrays around it.
inline Read skipValue(ondemand::value value, int depth)
{
    ondemand::json_type type;
    if (value.type().get(type))
        return Read::Invalid;
    switch (type) {
    case ondemand::json_type::object: {
        ondemand::object object;
        if (depth >= maxNesting || value.get_object().get(object))
            return Read::Invalid;
        for (auto entry : object) {
            ondemand::field field;
            std::string_view key;
            if (std::move(entry).get(field) || field.unescaped_key().get(key)
                || skipValue(field.value(), depth + 1) == Read::Invalid)
                return Read::Invalid;
        }
        return Read::Ok;
    }
    case ondemand::json_type::array: {
        ondemand::array array;
        if (depth >= maxNesting || value.get_array().get(array))
            return Read::Invalid;
        for (auto entry : array) {
            ondemand::value element;
            if (std::move(entry).get(element) || skipValue(element, depth + 1) == Read::Invalid)
                return Read::Invalid;
        }
        return Read::Ok;
    }
    case ondemand::json_type::string: {
        std::string_view text;
        return value.get_string().get(text) ? Read::Invalid : Read::Ok;
    }
    case ondemand::json_type::number: {
        double number;
        return value.get_double().get(number) ? Read::Invalid : Read::Ok;
    }
    case ondemand::json_type::boolean: {
        bool flag;
        return value.get_bool().get(flag) ? Read::Invalid : Read::Ok;
    }
    case ondemand::json_type::null: {
        bool isNull = false;
        return value.is_null().get(isNull) || !isNull ? Read::Invalid : Read::Ok;
    }
    }
    return Read::Invalid;
}

// A value of another JSON type than the field's: checked, then a mismatch.
inline Read mismatch(ondemand::value value, int depth)
{
    return skipValue(value, depth) == Read::Invalid ? Read::Invalid : Read::Mismatch;
}

// Reads a number as a double. simdjson checks its form, std::from_chars gives its value:
// simdjson 3.0 can round a number of many digits wrongly ("0.70…(70 zeros)…97e308").
inline Read readDouble(ondemand::value value, double &out)
{
    const std::string_view text = value.raw_json_token();
    double checked;
    if (value.get_double().get(checked))
        return Read::Invalid;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (error != std::errc()) // a number so small that it reads as zero
        out = checked;
    return Read::Ok;
}

// Whether a number is a whole number of 64 bits, the value it has when it is.
inline bool wholeNumber(double number, qint64 &out)
{
    // 2^63 is the first double beyond qint64; every double below it in magnitude converts.
    constexpr double limit = 9223372036854775808.0;
    if (!(number >= -limit && number < limit) || std::trunc(number) != number)
        return false;
    out = qint64(number);
    return true;
}

// The last few texts read for one field of a list's elements. A text equal to one of them
// shares its characters, so that what repeats from row to row (a state, a date) is one string
// rather than one per row: fewer allocations now, and fewer blocks to free later. A field whose
// texts keep differing (a tracking number) is only looked up now and then, so that it does not
// pay for comparisons and copies that find nothing.
class RecentTexts
{
public:
    QString share(std::string_view text)
    {
        if (m_misses >= missesBeforeResting && ++m_rested % restLength != 0)
            return QString::fromUtf8(text.data(), qsizetype(text.size()));
        for (std::size_t i = 0; i < size; ++i) {
            if (m_utf8[i] == text && !m_texts[i].isNull()) {
                m_misses = 0;
                return m_texts[i];
            }
        }
        ++m_misses;
        const std::size_t slot = m_next;
        m_next = (m_next + 1) % size;
        m_utf8[slot].assign(text);
        m_texts[slot] = QString::fromUtf8(text.data(), qsizetype(text.size()));
        return m_texts[slot];
    }

private:
    static constexpr std::size_t size = 4;
    static constexpr unsigned missesBeforeResting = 8;
    static constexpr unsigned restLength = 64;
    std::array<std::string, size> m_utf8;
    std::array<QString, size> m_texts;
    std::size_t m_next = 0;
    unsigned m_misses = 0;
    unsigned m_rested = 0;
};

template <JsonRecordType R>
inline constexpr std::size_t fieldCount = std::tuple_size_v<decltype(R::fields())>;

template <JsonRecordType R>
Read readObject(ondemand::object object, R &out, int depth, RecentTexts *recentPerField);

// Reads a value that is not null into a member of the field's type. A text may be shared with
// recent ones; a record's fields may share with recentPerField, one per field.
template <typename T>
Read readValue(ondemand::value value, ondemand::json_type type, T &out, int depth,
               RecentTexts *recent = nullptr, RecentTexts *recentPerField = nullptr)
{
    if constexpr (std::is_same_v<T, QString>) {
        if (type != ondemand::json_type::string)
            return mismatch(value, depth);
        std::string_view text;
        if (value.get_string().get(text))
            return Read::Invalid;
        out = recent ? recent->share(text) : QString::fromUtf8(text.data(), qsizetype(text.size()));
        return Read::Ok;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (type != ondemand::json_type::boolean)
            return mismatch(value, depth);
        return value.get_bool().get(out) ? Read::Invalid : Read::Ok;
    } else if constexpr (std::is_same_v<T, qint64>) {
        if (type != ondemand::json_type::number)
            return mismatch(value, depth);
        // Integer text that fits 64 bits converts exactly; any other number through its double,
        // as when every number is read as a double unless it is a 64-bit integer.
        ondemand::number_type kind;
        if (value.get_number_type().get(kind))
            return Read::Invalid;
        int64_t integer;
        if (kind == ondemand::number_type::signed_integer && !value.get_int64().get(integer)) {
            out = integer;
            return Read::Ok;
        }
        double number;
        if (readDouble(value, number) == Read::Invalid)
            return Read::Invalid;
        return wholeNumber(number, out) ? Read::Ok : Read::Mismatch;
    } else if constexpr (std::is_same_v<T, double>) {
        if (type != ondemand::json_type::number)
            return mismatch(value, depth);
        // Integer text goes through its 64-bit value, so "-0" is 0 like any other integer.
        ondemand::number_type kind;
        int64_t integer;
        if (value.get_number_type().get(kind))
            return Read::Invalid;
        if (kind == ondemand::number_type::signed_integer && !value.get_int64().get(integer)) {
            out = double(integer);
            return Read::Ok;
        }
        return readDouble(value, out);
    } else if constexpr (IsList<T>::value) {
        ondemand::array array;
        if (type != ondemand::json_type::array)
            return mismatch(value, depth);
        if (depth >= maxNesting || value.get_array().get(array))
            return Read::Invalid;
        // Counted first, so that a long list is allocated once rather than grown.
        std::size_t count = 0;
        if (array.count_elements().get(count))
            return Read::Invalid;
        T list;
        list.reserve(qsizetype(count));
        using Element = typename T::value_type;
        std::array<RecentTexts, JsonRecordType<Element> ? fieldCount<Element> : 0> perField;
        Read result = Read::Ok;
        for (auto entry : array) {
            ondemand::value element;
            ondemand::json_type elementType;
            if (std::move(entry).get(element) || element.type().get(elementType))
                return Read::Invalid;
            // After a mismatch the rest is only checked.
            Read read = Read::Mismatch;
            if (result == Read::Ok && elementType != ondemand::json_type::null)
                read = readValue(element, elementType, list.emplace_back(), depth + 1, nullptr,
                                 perField.data());
            else
                read = mismatch(element, depth + 1);
            if (read == Read::Invalid)
                return Read::Invalid;
            if (read == Read::Mismatch)
                result = Read::Mismatch;
        }
        if (result == Read::Ok)
            out = std::move(list);
        return result;
    } else {
        static_assert(JsonRecordType<T>, "unsupported wire field type");
        ondemand::object object;
        if (type != ondemand::json_type::object)
            return mismatch(value, depth);
        if (depth >= maxNesting || value.get_object().get(object))
            return Read::Invalid;
        return readObject(object, out, depth + 1, recentPerField);
    }
}

// Reads one value of a listed key into its member and notes where the field stands.
template <typename Member>
Read readField(ondemand::value value, Member &member, FieldState &state, int depth,
               RecentTexts *recent)
{
    ondemand::json_type type;
    if (value.type().get(type))
        return Read::Invalid;
    if (type == ondemand::json_type::null) {
        bool isNull = false;
        if (value.is_null().get(isNull) || !isNull)
            return Read::Invalid;
        if constexpr (IsOptional<Member>::value)
            member = std::nullopt;
        state = FieldState::Null;
        return Read::Ok;
    }
    Read read;
    if constexpr (IsOptional<Member>::value) {
        typename Member::value_type item{};
        read = readValue(value, type, item, depth, recent);
        if (read == Read::Ok)
            member = std::move(item);
    } else {
        read = readValue(value, type, member, depth, recent);
    }
    if (read != Read::Invalid)
        state = read == Read::Ok ? FieldState::Ok : FieldState::Mismatch;
    return read == Read::Invalid ? Read::Invalid : Read::Ok;
}

// Reads the fields of an object into the record; depth counts the object itself.
template <JsonRecordType R>
Read readObject(ondemand::object object, R &out, int depth, RecentTexts *recentPerField)
{
    constexpr auto fields = R::fields();
    constexpr std::size_t count = fieldCount<R>;
    std::array<FieldState, count> states{};

    for (auto entry : object) {
        ondemand::field field;
        std::string_view key;
        if (std::move(entry).get(field) || field.unescaped_key().get(key))
            return Read::Invalid;
        ondemand::value value = field.value();
        Read read = Read::Ok;
        bool listed = false;
        [&]<std::size_t... I>(std::index_sequence<I...>)
        {
            ((!listed && key == std::string_view(std::get<I>(fields).key)
                  ? (listed = true,
                     read = readField(value, out.*(std::get<I>(fields).member), states[I], depth,
                                      recentPerField ? recentPerField + I : nullptr))
                  : Read::Ok),
             ...);
        }
        (std::make_index_sequence<count>());
        if (!listed)
            read = skipValue(value, depth);
        if (read == Read::Invalid)
            return Read::Invalid;
    }

    Read result = Read::Ok;
    [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        auto check = [&](FieldState state, bool optional) {
            if (state == FieldState::Mismatch || (!optional && state != FieldState::Ok))
                result = Read::Mismatch;
        };
        (check(states[I],
               IsOptional<std::remove_cvref_t<decltype(out.*(std::get<I>(fields).member))>>::value),
         ...);
    }
    (std::make_index_sequence<count>());
    return result;
}

// A parser with room for the decoder's nesting limit: its own limit is used by its debugging
// checks, on in Debug builds, and later allocations keep it.
inline ondemand::parser freshParser()
{
    ondemand::parser fresh;
    if (fresh.allocate(4096, maxNesting + 2) != simdjson::SUCCESS)
        return ondemand::parser();
    return fresh;
}

// Each thread's parser, kept so that its buffers are reused from one body to the next; those
// of a body over keptCapacity are given back once it is decoded, so that one huge reply does
// not hold several times its size for the rest of the run.
inline constexpr std::size_t keptCapacity = 4 * 1024 * 1024;

inline ondemand::parser &parser()
{
    thread_local ondemand::parser threadParser = freshParser();
    return threadParser;
}

struct ParserTrim
{
    ~ParserTrim()
    {
        if (parser().capacity() > keptCapacity)
            parser() = freshParser();
    }
};

} // namespace detail

template <JsonRecordType R>
std::optional<R> decode(const QByteArray &body)
{
    // The parser reads a little past the end; a body without that room is read from a copy.
    simdjson::padded_string copy;
    simdjson::padded_string_view input(body.constData(), std::size_t(body.size()),
                                       std::size_t(std::max(body.capacity(), body.size())));
    if (input.padding() < simdjson::SIMDJSON_PADDING) {
        copy = simdjson::padded_string(body.constData(), std::size_t(body.size()));
        input = copy;
    }

    const detail::ParserTrim trim; // after the document, which refers to the parser
    simdjson::ondemand::document document;
    simdjson::ondemand::object object;
    if (detail::parser().iterate(input).get(document) || document.get_object().get(object))
        return std::nullopt;
    R record{};
    if (detail::readObject(object, record, 1, nullptr) != detail::Read::Ok)
        return std::nullopt;
    // Past the object only white space may follow.
    if (document.current_location().error() != simdjson::OUT_OF_BOUNDS)
        return std::nullopt;
    return record;
}

} // namespace JsonRecord

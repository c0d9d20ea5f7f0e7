// The definitions of JsonRecord::decode and JsonRecord::SlicedDecode: a pass over the body with
// simdjson's On Demand parser, straight into the record, by the rules in JsonRecord.h; decode
// makes it in one call, SlicedDecode in as many as it takes.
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
#include "models/SlicedDecode.h"

#include <simdjson.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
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

// How long a read may go on before it stops, to be resumed in a later call. Only the top-level
// object and its lists stop, between two of their values; the clock is read every few values.
class Budget
{
public:
    Budget() = default; // no limit
    explicit Budget(std::chrono::steady_clock::time_point deadline)
        : m_deadline(deadline)
    {}

    // Whether the deadline has passed, by the clock now.
    bool spentNow() const
    {
        return m_deadline != std::chrono::steady_clock::time_point::max()
               && std::chrono::steady_clock::now() >= m_deadline;
    }

    bool spent()
    {
        if (m_deadline == std::chrono::steady_clock::time_point::max()
            || ++m_calls % checkEvery != 0)
            return false;
        return std::chrono::steady_clock::now() >= m_deadline;
    }

private:
    static constexpr unsigned checkEvery = 16;
    std::chrono::steady_clock::time_point m_deadline = std::chrono::steady_clock::time_point::max();
    unsigned m_calls = 0;
};

// Drops the last elements of a list, as many at a time as a budget allows; true once it is
// empty. Truncating a list nobody else shares destroys its tail in place.
template <typename T>
bool shrink(QList<T> &list, Budget &budget)
{
    constexpr qsizetype step = 64;
    while (!list.isEmpty()) {
        if (budget.spent())
            return false;
        list.resize(std::max<qsizetype>(0, list.size() - step));
    }
    list = QList<T>();
    return true;
}

template <JsonRecordType R>
Read readObject(ondemand::object object, R &out, int depth, RecentTexts *recentPerField);

// Reads a value that is not null into a member of the field's type. A text may be shared with
// recent ones; a record's fields may share with recentPerField, one per field.
template <typename T>
Read readValue(ondemand::value value, ondemand::json_type type, T &out, int depth,
               RecentTexts *recent = nullptr, RecentTexts *recentPerField = nullptr);

// Reads the elements of an array into a list, as many as a budget allows at a time.
template <typename T>
class ListReader
{
public:
    Read begin(ondemand::value value, int depth)
    {
        ondemand::array array;
        if (depth >= maxNesting || value.get_array().get(array))
            return Read::Invalid;
        m_depth = depth;
        m_next = array.begin();
        m_end = array.end();
        return Read::Ok;
    }

    // What the array came to once all of it is read, nothing while some is left.
    std::optional<Read> readSome(Budget &budget)
    {
        while (m_next != m_end) {
            if (budget.spent())
                return std::nullopt;
            ondemand::value element;
            ondemand::json_type elementType;
            if ((*m_next).get(element) || element.type().get(elementType))
                return Read::Invalid;
            // After a mismatch the rest is only checked.
            Read read = Read::Mismatch;
            if (m_result == Read::Ok && elementType != ondemand::json_type::null)
                read = readValue(element, elementType, m_list.emplace_back(), m_depth + 1, nullptr,
                                 m_perField.data());
            else
                read = mismatch(element, m_depth + 1);
            if (read == Read::Invalid)
                return Read::Invalid;
            if (read == Read::Mismatch)
                m_result = Read::Mismatch;
            ++m_next;
        }
        return m_result;
    }

    T take() { return std::move(m_list); }
    bool discardSome(Budget &budget) { return shrink(m_list, budget); }

private:
    using Element = typename T::value_type;
    // The list grows as it is read rather than being counted first: counting would read the
    // whole array at once.
    T m_list;
    std::array<RecentTexts, JsonRecordType<Element> ? fieldCount<Element> : 0> m_perField;
    simdjson::simdjson_result<ondemand::array_iterator> m_next;
    simdjson::simdjson_result<ondemand::array_iterator> m_end;
    Read m_result = Read::Ok;
    int m_depth = 0;
};

// A list field whose array is being read.
class PendingField
{
public:
    virtual ~PendingField() = default;
    // Ok once the array is read and the field set, Invalid, or nothing while some is left.
    virtual std::optional<Read> readSome(Budget &budget) = 0;
    virtual bool discardSome(Budget &budget) = 0;
};

template <typename Member, typename List>
class PendingList final : public PendingField
{
public:
    PendingList(Member &member, FieldState &state)
        : m_member(member)
        , m_state(state)
    {}

    Read begin(ondemand::value value, int depth) { return m_reader.begin(value, depth); }

    std::optional<Read> readSome(Budget &budget) override
    {
        const std::optional<Read> read = m_reader.readSome(budget);
        if (!read || *read == Read::Invalid)
            return read;
        if (*read == Read::Ok)
            m_member = m_reader.take();
        m_state = *read == Read::Ok ? FieldState::Ok : FieldState::Mismatch;
        return Read::Ok;
    }

    bool discardSome(Budget &budget) override { return m_reader.discardSome(budget); }

private:
    Member &m_member;
    FieldState &m_state;
    ListReader<List> m_reader;
};

template <typename T>
Read readValue(ondemand::value value, ondemand::json_type type, T &out, int depth,
               RecentTexts *recent, RecentTexts *recentPerField)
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
        if (type != ondemand::json_type::array)
            return mismatch(value, depth);
        ListReader<T> reader;
        if (reader.begin(value, depth) == Read::Invalid)
            return Read::Invalid;
        Budget whole;
        const Read read = *reader.readSome(whole);
        if (read == Read::Ok)
            out = reader.take();
        return read;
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

// Reads one value of a listed key into its member and notes where the field stands. An array
// for a list field is only begun: pending then reads it.
template <typename Member>
Read readField(ondemand::value value, Member &member, FieldState &state, int depth,
               RecentTexts *recent, std::unique_ptr<PendingField> &pending)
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
    using Value = typename std::conditional_t<IsOptional<Member>::value, Member,
                                              std::optional<Member>>::value_type;
    if constexpr (IsList<Value>::value) {
        if (type == ondemand::json_type::array) {
            auto list = std::make_unique<PendingList<Member, Value>>(member, state);
            if (list->begin(value, depth) == Read::Invalid)
                return Read::Invalid;
            pending = std::move(list);
            return Read::Ok;
        }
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

// Reads the fields of an object into a record, as many as a budget allows at a time; depth
// counts the object itself.
template <JsonRecordType R>
class ObjectReader
{
public:
    ObjectReader(ondemand::object object, R &out, int depth, RecentTexts *recentPerField)
        : m_out(out)
        , m_depth(depth)
        , m_recentPerField(recentPerField)
        , m_next(object.begin())
        , m_end(object.end())
    {}

    // What the object came to once all of it is read, nothing while some is left.
    std::optional<Read> readSome(Budget &budget)
    {
        constexpr auto fields = R::fields();
        while (true) {
            if (m_pending) {
                const std::optional<Read> read = m_pending->readSome(budget);
                if (!read)
                    return std::nullopt;
                if (*read == Read::Invalid)
                    return Read::Invalid;
                m_pending.reset();
                ++m_next;
            }
            if (!(m_next != m_end))
                break;
            if (budget.spent())
                return std::nullopt;
            ondemand::field field;
            std::string_view key;
            if ((*m_next).get(field) || field.unescaped_key().get(key))
                return Read::Invalid;
            ondemand::value value = field.value();
            Read read = Read::Ok;
            bool listed = false;
            [&]<std::size_t... I>(std::index_sequence<I...>)
            {
                ((!listed && key == std::string_view(std::get<I>(fields).key)
                      ? (listed = true,
                         read = readField(
                             value, m_out.*(std::get<I>(fields).member), m_states[I], m_depth,
                             m_recentPerField ? m_recentPerField + I : nullptr, m_pending))
                      : Read::Ok),
                 ...);
            }
            (std::make_index_sequence<fieldCount<R>>());
            if (!listed)
                read = skipValue(value, m_depth);
            if (read == Read::Invalid)
                return Read::Invalid;
            if (!m_pending)
                ++m_next;
        }
        return outcome();
    }

    // Frees what a list being read holds, as much as a budget allows; true once it is freed.
    bool discardSome(Budget &budget) { return !m_pending || m_pending->discardSome(budget); }

private:
    Read outcome() const
    {
        constexpr auto fields = R::fields();
        Read result = Read::Ok;
        [&]<std::size_t... I>(std::index_sequence<I...>)
        {
            auto check = [&](FieldState state, bool optional) {
                if (state == FieldState::Mismatch || (!optional && state != FieldState::Ok))
                    result = Read::Mismatch;
            };
            (check(m_states[I],
                   IsOptional<
                       std::remove_cvref_t<decltype(m_out.*(std::get<I>(fields).member))>>::value),
             ...);
        }
        (std::make_index_sequence<fieldCount<R>>());
        return result;
    }

    R &m_out;
    int m_depth;
    RecentTexts *m_recentPerField;
    std::array<FieldState, fieldCount<R>> m_states{};
    simdjson::simdjson_result<ondemand::object_iterator> m_next;
    simdjson::simdjson_result<ondemand::object_iterator> m_end;
    std::unique_ptr<PendingField> m_pending;
};

template <JsonRecordType R>
Read readObject(ondemand::object object, R &out, int depth, RecentTexts *recentPerField)
{
    ObjectReader<R> reader(object, out, depth, recentPerField);
    Budget whole;
    return *reader.readSome(whole);
}

// Frees the lists a record holds, as many elements at a time as a budget allows; true once
// they are freed.
template <JsonRecordType R>
bool shrinkLists(R &record, Budget &budget)
{
    bool done = true;
    std::apply(
        [&](const auto &...field) {
            auto one = [&](const auto &f) {
                auto &member = record.*(f.member);
                using Member = std::remove_cvref_t<decltype(member)>;
                if constexpr (IsOptional<Member>::value) {
                    if constexpr (IsList<typename Member::value_type>::value) {
                        if (done && member)
                            done = shrink(*member, budget);
                    }
                } else if constexpr (IsList<Member>::value) {
                    if (done)
                        done = shrink(member, budget);
                }
            };
            (one(field), ...);
        },
        R::fields());
    return done;
}

// A parser with room for the decoder's nesting limit: its own limit is used by its debugging
// checks, on in Debug builds, and later allocations keep it.
inline std::unique_ptr<ondemand::parser> freshParser()
{
    auto fresh = std::make_unique<ondemand::parser>();
    if (fresh->allocate(4096, maxNesting + 2) != simdjson::SUCCESS)
        fresh = std::make_unique<ondemand::parser>();
    return fresh;
}

// A parser for one body at a time: the thread's spare one while no other body holds it, else
// one of its own. The spare keeps its buffers from one body to the next; those of a body over
// keptCapacity are given back once it is decoded, so that one huge reply does not hold several
// times its size for the rest of the run.
class ParserLease
{
public:
    static constexpr std::size_t keptCapacity = 4 * 1024 * 1024;

    ParserLease()
        : m_parser(spare() ? std::move(spare()) : freshParser())
    {}
    ParserLease(const ParserLease &) = delete;
    ParserLease &operator=(const ParserLease &) = delete;
    ~ParserLease()
    {
        if (!spare() && m_parser->capacity() <= keptCapacity)
            spare() = std::move(m_parser);
    }

    ondemand::parser &operator*() const { return *m_parser; }

private:
    static std::unique_ptr<ondemand::parser> &spare()
    {
        thread_local std::unique_ptr<ondemand::parser> parser;
        return parser;
    }

    std::unique_ptr<ondemand::parser> m_parser;
};

// The decoding of one body into a record, in as many calls as it takes. It refers to itself
// (simdjson's iterators point into its document), so it stays where it was made.
template <JsonRecordType R>
class Decoding
{
public:
    explicit Decoding(QByteArray body)
        : m_body(std::move(body))
    {}
    Decoding(const Decoding &) = delete;
    Decoding &operator=(const Decoding &) = delete;

    // Reads on as far as the budget allows; true once the record is whole or the body failed.
    bool readSome(Budget &budget)
    {
        if (m_finished)
            return true;
        if (!m_reader) {
            if (!begin())
                return finish(false);
            // Indexing a long body can take most of a slice: its reading then waits for the
            // next one.
            if (budget.spentNow())
                return false;
        }
        const std::optional<Read> read = m_reader->readSome(budget);
        if (!read)
            return false;
        // Past the object only white space may follow.
        return finish(*read == Read::Ok
                      && m_document.current_location().error() == simdjson::OUT_OF_BOUNDS);
    }

    // The record once finished, or nothing when the body did not decode.
    std::optional<R> take()
    {
        if (!m_finished || !m_ok)
            return std::nullopt;
        m_ok = false;
        return std::move(m_record);
    }

    // Frees what the lists read so far hold, as much as the budget allows; true once they are
    // freed.
    bool discardSome(Budget &budget)
    {
        if (m_reader && !m_reader->discardSome(budget))
            return false;
        return shrinkLists(m_record, budget);
    }

private:
    // Indexes the whole body (simdjson's first stage) and opens its top-level object.
    bool begin()
    {
        // The parser reads a little past the end; a body without that room is read from a copy.
        simdjson::padded_string_view input(m_body.constData(), std::size_t(m_body.size()),
                                           std::size_t(m_body.size() + roomAfter(m_body)));
        if (input.padding() < simdjson::SIMDJSON_PADDING) {
            m_copy = simdjson::padded_string(m_body.constData(), std::size_t(m_body.size()));
            input = m_copy;
        }
        m_parser.emplace();
        ondemand::object object;
        if ((**m_parser).iterate(input).get(m_document) || m_document.get_object().get(object))
            return false;
        m_reader.emplace(object, m_record, 1, nullptr);
        return true;
    }

    bool finish(bool ok)
    {
        m_finished = true;
        m_ok = ok;
        return true;
    }

    // Declared in the order they depend on one another, so that they go in the reverse one.
    QByteArray m_body;
    simdjson::padded_string m_copy;
    std::optional<ParserLease> m_parser;
    ondemand::document m_document;
    R m_record{};
    std::optional<ObjectReader<R>> m_reader;
    bool m_finished = false;
    bool m_ok = false;
};

} // namespace detail

template <JsonRecordType R>
std::optional<R> decode(const QByteArray &body)
{
    detail::Decoding<R> decoding(body);
    detail::Budget whole;
    decoding.readSome(whole);
    return decoding.take();
}

template <JsonRecordType R>
struct SlicedDecode<R>::State : detail::Decoding<R>
{
    using detail::Decoding<R>::Decoding;
};

template <JsonRecordType R>
SlicedDecode<R>::SlicedDecode(QByteArray body)
    : m_state(std::make_unique<State>(std::move(body)))
{}

template <JsonRecordType R>
SlicedDecode<R>::SlicedDecode(SlicedDecode &&) noexcept = default;

template <JsonRecordType R>
SlicedDecode<R> &SlicedDecode<R>::operator=(SlicedDecode &&) noexcept = default;

template <JsonRecordType R>
SlicedDecode<R>::~SlicedDecode() = default;

template <JsonRecordType R>
bool SlicedDecode<R>::readUntil(std::chrono::steady_clock::time_point deadline)
{
    detail::Budget budget(deadline);
    return m_state->readSome(budget);
}

template <JsonRecordType R>
std::optional<R> SlicedDecode<R>::take()
{
    return m_state->take();
}

template <JsonRecordType R>
bool SlicedDecode<R>::discardUntil(std::chrono::steady_clock::time_point deadline)
{
    detail::Budget budget(deadline);
    return m_state->discardSome(budget);
}

} // namespace JsonRecord

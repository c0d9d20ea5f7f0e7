// One generic JSON mapping for every wire record.
//
// A record is a plain struct that lists its fields once, in declaration order:
//
//     struct LoginRequest {
//         QString email;
//         QString password;
//         static constexpr auto fields() {
//             return std::tuple{jsonField("email", &LoginRequest::email),
//                               jsonField("password", &LoginRequest::password)};
//         }
//     };
//
// The JSON key of a field is exactly the given name. A plain member is required: on encoding
// it is always written, on decoding it must be present, not null, and of its JSON type. A
// std::optional member is optional: on encoding an absent value is left out, on decoding a
// missing key or null leaves it absent. A value of another JSON type than the member's fails
// the whole record; nothing is coerced between numbers and strings. Unlisted keys are ignored.
//
// Member types: QString (JSON string), qint64 (JSON integer), double (finite JSON number), bool
// (JSON true or false) and QList<R> of another record R (JSON array of objects).
//
// decode is defined in JsonDecoding.h, which only the files that instantiate it for a record
// include (WireRecords.cpp for the app's records).
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <cmath>
#include <concepts>
#include <optional>
#include <tuple>
#include <type_traits>

class QIODevice;

template <typename Record, typename Value>
struct JsonField
{
    const char *key;
    Value Record::*member;
};

template <typename Record, typename Value>
constexpr JsonField<Record, Value> jsonField(const char *key, Value Record::*member)
{
    return {key, member};
}

template <typename T>
concept JsonRecordType = requires
{
    T::fields();
};

namespace JsonRecord {

namespace detail {

template <typename T>
struct IsOptional : std::false_type
{};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type
{};

template <typename T>
bool toJsonValue(const T &value, QJsonValue &out);

template <JsonRecordType R>
bool toJsonObject(const R &record, QJsonObject &out)
{
    bool ok = true;
    std::apply(
        [&](const auto &...field) {
            auto writeOne = [&](const auto &f) {
                using Value = std::remove_cvref_t<decltype(record.*(f.member))>;
                const Value &value = record.*(f.member);
                QJsonValue json;
                if constexpr (IsOptional<Value>::value) {
                    if (!value)
                        return;
                    if (!toJsonValue(*value, json)) {
                        ok = false;
                        return;
                    }
                } else if (!toJsonValue(value, json)) {
                    ok = false;
                    return;
                }
                out.insert(QLatin1StringView(f.key), json);
            };
            (writeOne(field), ...);
        },
        R::fields());
    return ok;
}

template <typename T>
struct IsList : std::false_type
{};
template <typename T>
struct IsList<QList<T>> : std::true_type
{};

template <typename T>
bool toJsonValue(const T &value, QJsonValue &out)
{
    if constexpr (std::is_same_v<T, QString> || std::is_same_v<T, bool>) {
        out = value;
        return true;
    } else if constexpr (std::is_same_v<T, qint64>) {
        out = value;
        return true;
    } else if constexpr (std::is_same_v<T, double>) {
        if (!std::isfinite(value))
            return false;
        out = value;
        return true;
    } else if constexpr (IsList<T>::value) {
        QJsonArray array;
        for (const auto &element : value) {
            QJsonValue item;
            if (!toJsonValue(element, item))
                return false;
            array.append(item);
        }
        out = array;
        return true;
    } else {
        static_assert(JsonRecordType<T>, "unsupported wire field type");
        QJsonObject object;
        if (!toJsonObject(value, object))
            return false;
        out = object;
        return true;
    }
}

} // namespace detail

// The record as a JSON object, or nothing when a double field is not finite.
template <JsonRecordType R>
std::optional<QJsonObject> toObject(const R &record)
{
    QJsonObject object;
    if (!detail::toJsonObject(record, object))
        return std::nullopt;
    return object;
}

// Compact JSON text of the record, or nothing when it cannot be encoded.
template <JsonRecordType R>
std::optional<QByteArray> encode(const R &record)
{
    const auto object = toObject(record);
    if (!object)
        return std::nullopt;
    return QJsonDocument(*object).toJson(QJsonDocument::Compact);
}

// The record read from JSON text whose top level is an object, or nothing.
template <JsonRecordType R>
std::optional<R> decode(const QByteArray &body);

// Reads what the device has left, with room after the end for decode to read from it in place.
QByteArray readForDecoding(QIODevice &device);

// The bytes of the body's own buffer that follow its data: room decode may read past the end.
// Not its capacity, which in Qt 6 also counts free space in front of the data (after a
// remove() from the start, say).
inline qsizetype roomAfter(const QByteArray &body)
{
    // data_ptr() only hands out the pointer, it does not detach; a body of raw data has none.
    return const_cast<QByteArray &>(body).data_ptr().freeSpaceAtEnd();
}

} // namespace JsonRecord

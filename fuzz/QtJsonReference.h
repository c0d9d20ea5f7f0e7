// The reply decoding as it was before simdjson: Qt's JSON document, then one lookup per listed
// key. Kept as the reference that the fuzzer and the tests hold the decoder to.
#pragma once

#include "models/JsonRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace QtJsonReference {

template <typename T>
bool fromJsonValue(const QJsonValue &json, T &out);

template <JsonRecordType R>
bool fromJsonObject(const QJsonObject &object, R &out)
{
    bool ok = true;
    std::apply(
        [&](const auto &...field) {
            auto readOne = [&](const auto &f) {
                if (!ok)
                    return;
                using Value = std::remove_cvref_t<decltype(out.*(f.member))>;
                const QJsonValue json = object.value(QLatin1StringView(f.key));
                if constexpr (JsonRecord::detail::IsOptional<Value>::value) {
                    if (json.isUndefined() || json.isNull()) {
                        out.*(f.member) = std::nullopt;
                        return;
                    }
                    typename Value::value_type value{};
                    if (!fromJsonValue(json, value)) {
                        ok = false;
                        return;
                    }
                    out.*(f.member) = std::move(value);
                } else {
                    if (json.isUndefined() || json.isNull()
                        || !fromJsonValue(json, out.*(f.member)))
                        ok = false;
                }
            };
            (readOne(field), ...);
        },
        R::fields());
    return ok;
}

template <typename T>
bool fromJsonValue(const QJsonValue &json, T &out)
{
    if constexpr (std::is_same_v<T, QString>) {
        if (!json.isString())
            return false;
        out = json.toString();
        return true;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!json.isBool())
            return false;
        out = json.toBool();
        return true;
    } else if constexpr (std::is_same_v<T, qint64>) {
        if (!json.isDouble())
            return false;
        // toInteger() converts only whole numbers that fit 64 bits and otherwise returns its
        // default, so two different defaults tell whether it converted.
        const qint64 value = json.toInteger(0);
        if (value != json.toInteger(1))
            return false;
        out = value;
        return true;
    } else if constexpr (std::is_same_v<T, double>) {
        if (!json.isDouble())
            return false;
        out = json.toDouble();
        return std::isfinite(out);
    } else if constexpr (JsonRecord::detail::IsList<T>::value) {
        if (!json.isArray())
            return false;
        const QJsonArray array = json.toArray();
        T list;
        list.reserve(array.size());
        for (const QJsonValue &item : array) {
            typename T::value_type element{};
            if (!fromJsonValue(item, element))
                return false;
            list.append(std::move(element));
        }
        out = std::move(list);
        return true;
    } else {
        static_assert(JsonRecordType<T>, "unsupported wire field type");
        if (!json.isObject())
            return false;
        return fromJsonObject(json.toObject(), out);
    }
}

// The record read from JSON text whose top level is an object, or nothing.
template <JsonRecordType R>
std::optional<R> decode(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    R record{};
    if (!fromJsonObject(document.object(), record))
        return std::nullopt;
    return record;
}

} // namespace QtJsonReference

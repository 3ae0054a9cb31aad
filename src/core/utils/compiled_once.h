#pragma once

// Class templates nearly every unit uses with the same arguments. Unoptimised,
// each unit would compile their member functions again for itself (at -O0 the
// compiler inlines none of them): declared here as instantiated elsewhere,
// they are compiled once, in compiled_once.cpp, and every other unit calls
// that copy. About a tenth of a data layer unit's compile time.

#include <QHash>
#include <QList>
#include <QString>
#include <coroutine>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

extern template class nlohmann::basic_json<nlohmann::ordered_map>;
extern template class nlohmann::detail::serializer<nlohmann::ordered_json>;
extern template class nlohmann::ordered_map<std::string, nlohmann::ordered_json>;
extern template class std::vector<nlohmann::ordered_json>;

// The C++20 standard library no longer declares its string as compiled in
// the library.
extern template class std::basic_string<char>;

// The storage of QString, QByteArray and QList<int>.
extern template struct QArrayDataPointer<char16_t>;
extern template struct QArrayDataPointer<char>;
extern template struct QArrayDataPointer<int>;
extern template class QList<QString>;
extern template struct QArrayDataPointer<QString>;
extern template struct QtPrivate::QMovableArrayOps<QString>;
// The tables of QSet<QString> and QHash<QString, QString>.
extern template struct QHashPrivate::Data<QHashPrivate::Node<QString, QHashDummyValue>>;
extern template struct QHashPrivate::Span<QHashPrivate::Node<QString, QHashDummyValue>>;
extern template struct QHashPrivate::Data<QHashPrivate::Node<QString, QString>>;
extern template struct QHashPrivate::Span<QHashPrivate::Node<QString, QString>>;

// The list of coroutines an awaited task resumes.
extern template class std::vector<std::coroutine_handle<>>;

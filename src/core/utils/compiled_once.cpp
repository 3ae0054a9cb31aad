/*
 * Holds the single compiled copy of the templates its header declares extern, so the two lists
 * must stay matched: an entry dropped here alone can leave other units with unresolved symbols at
 * link time.
 */
#include "core/utils/compiled_once.h"

template class nlohmann::basic_json<nlohmann::ordered_map>;
template class nlohmann::detail::serializer<nlohmann::ordered_json>;
template class nlohmann::ordered_map<std::string, nlohmann::ordered_json>;
template class std::vector<nlohmann::ordered_json>;

template class std::basic_string<char>;

template struct QArrayDataPointer<char16_t>;
template struct QArrayDataPointer<char>;
template struct QArrayDataPointer<int>;
template class QList<QString>;
template struct QArrayDataPointer<QString>;
template struct QtPrivate::QMovableArrayOps<QString>;
// QSet stores its elements as hash keys with this dummy value.
template struct QHashPrivate::Data<QHashPrivate::Node<QString, QHashDummyValue>>;
template struct QHashPrivate::Span<QHashPrivate::Node<QString, QHashDummyValue>>;
template struct QHashPrivate::Data<QHashPrivate::Node<QString, QString>>;
template struct QHashPrivate::Span<QHashPrivate::Node<QString, QString>>;

template class std::vector<std::coroutine_handle<>>;

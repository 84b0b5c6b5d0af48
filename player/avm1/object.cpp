/*
 * Keeps an object's own properties in a vector in insertion order, and from twelve properties on
 * also keeps a map from key to vector index so lookups stop scanning. FindOwn rebuilds the map
 * when its size disagrees with the vector, SetOwn appends to it, and EraseOwn rebuilds it.
 */
#include "player/avm1/object.h"

namespace avm1 {

namespace {
constexpr std::size_t kIndexFrom = 12;  // below this a scan is faster than hashing
}

const Value& NativeCall::Arg(std::size_t i) const {
    // A static undefined value lets a missing argument still be returned by reference.
    static const Value undefined;
    return i < args.size() ? args[i] : undefined;
}

Prop* Object::FindOwn(std::string_view key) {
    if (props.size() < kIndexFrom) {
        for (auto& p : props)
            if (p.key == key) return &p;
        return nullptr;
    }
    if (index_.size() != props.size()) Reindex();
    auto it = index_.find(std::string(key));
    return it == index_.end() ? nullptr : &props[it->second];
}

Prop& Object::SetOwn(std::string key, std::string_view name, Value v, std::uint8_t flags) {
    if (Prop* p = FindOwn(key)) {
        p->value = std::move(v);
        return *p;
    }
    props.push_back(Prop{key, std::string(name), std::move(v), flags, nullptr, nullptr});
    if (props.size() >= kIndexFrom) {
        // The twelfth property finds the map empty (0 + 1 ≠ 12), so all twelve are indexed; the
        // thirteenth just adds one entry.
        if (index_.size() + 1 == props.size()) index_.emplace(std::move(key), static_cast<std::uint32_t>(props.size() - 1));
        else Reindex();
    }
    return props.back();
}

bool Object::EraseOwn(std::string_view key) {
    for (std::size_t i = 0; i < props.size(); ++i) {
        if (props[i].key == key) {
            props.erase(props.begin() + static_cast<std::ptrdiff_t>(i));
            // Erasing shifts the later indices, so the map is cleared; below twelve properties it
            // stays empty and lookups scan.
            index_.clear();
            if (props.size() >= kIndexFrom) Reindex();
            return true;
        }
    }
    return false;
}

void Object::Reindex() {
    index_.clear();
    for (std::size_t i = 0; i < props.size(); ++i) index_.emplace(props[i].key, static_cast<std::uint32_t>(i));
}

}  // namespace avm1

// An observable list: every insertion, replacement and removal tells the
// list's subscribers, and so does every change of an element that is itself
// change-notifying (held by value or by shared pointer).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "quorvel/client/data/BaseData.h"

namespace quorvel {

template <typename T>
class SmartList : public BaseData {
public:
    using List = std::vector<T>;

    SmartList() = default;
    /// Adopts `list` without copying; changes made straight to it notify nobody.
    explicit SmartList(std::shared_ptr<List> list) : _list(list ? std::move(list) : std::make_shared<List>()) {
        for (auto& e : *_list) SubscribeForElement(e);
    }
    SmartList(std::initializer_list<T> items) : _list(std::make_shared<List>(items)) {
        for (auto& e : *_list) SubscribeForElement(e);
    }
    SmartList(const SmartList& o) : BaseData(o), _list(std::make_shared<List>(*o._list)) {
        for (auto& e : *_list) SubscribeForElement(e);
    }
    SmartList(SmartList&& o) noexcept
        : BaseData(std::move(o)),
          _list(std::exchange(o._list, std::make_shared<List>())),
          m_Relay(std::exchange(o.m_Relay, o.NewRelay())) {}
    SmartList& operator=(const SmartList& o) {
        if (this != &o) {
            auto copy = std::make_shared<List>(*o._list);
            _list = std::move(copy);
            m_Relay = NewRelay();  // elements of the old contents no longer reach us
            for (auto& e : *_list) SubscribeForElement(e);
        }
        return *this;
    }
    SmartList& operator=(SmartList&& o) noexcept {
        if (this != &o) {
            _list = std::exchange(o._list, std::make_shared<List>());
            // The elements keep their subscriptions; they now reach this list.
            m_Relay = std::exchange(o.m_Relay, o.NewRelay());
            *m_Relay = SetDirtyCallback();
        }
        return *this;
    }

    void Add(T item) {
        _list->push_back(std::move(item));
        SubscribeForElement(_list->back());
        SetDirty();
    }
    /// Replaces the element at `index` (std::out_of_range when there is none).
    void Set(size_t index, T value) {
        T& slot = _list->at(index);
        slot = std::move(value);
        // An element held by value keeps the subscription of the slot.
        if constexpr (!std::is_base_of_v<BaseData, T>) SubscribeForElement(slot);
        SetDirty();
    }
    const T& operator[](size_t index) const { return _list->at(index); }
    /// An element to change in place (its own notification reaches the list);
    /// replacing an element goes through Set.
    T& Element(size_t index) { return _list->at(index); }
    /// Removes the first equal element; subscribers hear of it even when nothing matched.
    bool Remove(const T& item) {
        SetDirty();
        for (auto it = _list->begin(); it != _list->end(); ++it) {
            if (*it == item) {
                _list->erase(it);
                return true;
            }
        }
        return false;
    }
    void RemoveAt(size_t index) {
        SetDirty();
        if (index >= _list->size()) throw std::out_of_range("index");
        _list->erase(_list->begin() + static_cast<std::ptrdiff_t>(index));
    }
    void RemoveRange(size_t index, size_t count) {
        SetDirty();
        if (index > _list->size() || count > _list->size() - index) throw std::out_of_range("index and count");
        auto first = _list->begin() + static_cast<std::ptrdiff_t>(index);
        _list->erase(first, first + static_cast<std::ptrdiff_t>(count));
    }
    void Clear() {
        SetDirty();
        _list->clear();
    }

    int Count() const { return static_cast<int>(_list->size()); }
    bool Contains(const T& element) const {
        for (const auto& e : *_list)
            if (e == element) return true;
        return false;
    }
    /// The index of the first match, or -1.
    int FindIndex(const std::function<bool(const T&)>& match) const { return FindIndex(0, match); }
    int FindIndex(size_t startIndex, const std::function<bool(const T&)>& match) const {
        if (startIndex > _list->size()) throw std::out_of_range("startIndex");
        for (size_t i = startIndex; i < _list->size(); ++i)
            if (match((*_list)[i])) return static_cast<int>(i);
        return -1;
    }
    typename List::const_iterator begin() const { return _list->cbegin(); }
    typename List::const_iterator end() const { return _list->cend(); }

    /// Writes the elements as a JSON array.
    template <typename BasicJsonType>
    void WriteToJson(BasicJsonType& writer) const {
        writer = BasicJsonType::array();
        for (const auto& e : *_list) writer.push_back(BasicJsonType(e));
    }

private:
    using Relay = std::function<void()>;
    std::shared_ptr<Relay> NewRelay() const { return std::make_shared<Relay>(SetDirtyCallback()); }

    template <typename E>
    void SubscribeForElement(E& element) {
        auto call = [relay = std::weak_ptr<Relay>(m_Relay)] {
            if (auto live = relay.lock()) (*live)();
        };
        if constexpr (std::is_base_of_v<BaseData, E>) {
            element.SubscribeForChanges(call);
        } else if constexpr (requires { typename E::element_type; }) {
            if constexpr (std::is_base_of_v<BaseData, typename E::element_type>) {
                if (element) element->SubscribeForChanges(call);
            }
        }
    }

    std::shared_ptr<List> _list = std::make_shared<List>();
    std::shared_ptr<Relay> m_Relay = NewRelay();
};

template <typename T>
struct IsSmartList<SmartList<T>> : std::true_type {};

}  // namespace quorvel

#include "quorvel/client/data/SmartListConverter.h"

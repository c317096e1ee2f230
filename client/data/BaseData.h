// The root of change-notifying game data: subscribers hear every change at
// once, inside the mutating call; the JSON serialiser runs the after-read
// hook of every object it fills.
#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvel {

class BaseData {
public:
    using Callback = std::function<void()>;

    BaseData() = default;
    /// A copy is a new object: it starts without subscribers.
    BaseData(const BaseData&) {}
    /// A moved object carries its subscribers with it.
    BaseData(BaseData&& other) noexcept : m_OnDataChanged(std::exchange(other.m_OnDataChanged, NewHub())) {}
    /// Assignment changes the data, not who listens to this object.
    BaseData& operator=(const BaseData&) { return *this; }
    BaseData& operator=(BaseData&&) noexcept { return *this; }
    virtual ~BaseData() = default;

    /// Adds a change callback; adding one twice makes it run twice per change.
    void SubscribeForChanges(Callback callback);

    /// Run by the JSON serialiser after it has filled this object.
    virtual void OnDeserializedMethod() {}

    /// A new T that has passed through the same after-read hook as one read from JSON.
    template <typename T>
        requires std::derived_from<T, BaseData> && std::default_initializable<T>
    static std::shared_ptr<T> Instantiate() {
        auto made = std::make_shared<T>();
        made->OnDeserializedMethod();
        return made;
    }

protected:
    /// Tells every subscriber, in subscription order.
    void SetDirty();
    /// A callback that runs this object's SetDirty while the object lives
    /// (and follows it when it is moved), and does nothing afterwards.
    Callback SetDirtyCallback() const;

private:
    using Hub = std::vector<Callback>;
    static std::shared_ptr<Hub> NewHub() { return std::make_shared<Hub>(); }
    static void Raise(const std::shared_ptr<Hub>& hub);

    std::shared_ptr<Hub> m_OnDataChanged = NewHub();
};

template <typename T>
struct IsSmartList : std::false_type {};

}  // namespace quorvel

namespace nlohmann {

// Objects of the change-notifying family are read and written by their own
// to_json/from_json (found by argument-dependent lookup, as for any type);
// reading then runs the after-read hook.
template <typename T>
struct adl_serializer<T, std::enable_if_t<std::is_base_of_v<quorvel::BaseData, T> && !quorvel::IsSmartList<T>::value>> {
    template <typename BasicJsonType>
    static auto from_json(const BasicJsonType& j, T& value)
        -> decltype(::nlohmann::from_json(j, value), void()) {
        ::nlohmann::from_json(j, value);
        value.OnDeserializedMethod();
    }
    template <typename BasicJsonType>
    static auto to_json(BasicJsonType& j, const T& value) -> decltype(::nlohmann::to_json(j, value), void()) {
        ::nlohmann::to_json(j, value);
    }
};

}  // namespace nlohmann

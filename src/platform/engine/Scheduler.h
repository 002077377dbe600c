// Named calls of components scheduled in scaled time: once after a delay, or repeating at
// an interval. Calls of destroyed components are dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wp {

class Component;
class Engine;

class Scheduler {
public:
    struct Entry {
        std::weak_ptr<Component> target;
        const Component* targetId = nullptr;
        std::string method;
        double dueSeconds = 0;       // scaled time
        double intervalSeconds = -1; // below 0: once
        std::uint64_t order = 0;
        std::function<void()> call;
    };

    void Invoke(Component& target, std::string_view method, double nowSeconds, float delaySeconds,
                std::function<void()> call);
    void InvokeRepeating(Component& target, std::string_view method, double nowSeconds,
                         float delaySeconds, float intervalSeconds, std::function<void()> call);
    // Cancels every pending call of this name on this component.
    void Cancel(const Component& target, std::string_view method);
    void CancelAll(const Component& target);
    bool IsInvoking(const Component& target, std::string_view method) const;
    std::size_t Pending(const Component& target, std::string_view method) const;
    const std::vector<Entry>& entries() const { return entries_; }

    // Runs, in due order, every call that is due at `nowSeconds` and was scheduled before
    // this run began; calls scheduled by these run later.
    void RunDue(double nowSeconds, Engine& engine);

private:
    std::vector<Entry> entries_;
    std::uint64_t nextOrder_ = 0;
};

} // namespace wp

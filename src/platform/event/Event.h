// A multicast event: handlers are added and removed by (owner, method) so that the object
// that subscribed a method is the one that can remove it; and the guard that the packages
// raise their events through. Standard library only.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wp {

template <class... Args> class Event {
public:
    using Handler = std::function<void(Args...)>;

    // Adds a handler. The same (owner, method) pair may be added more than once; each
    // addition is raised and each Remove takes one away, newest first.
    void Add(const void* owner, std::string_view method, Handler handler) {
        handlers_.push_back({owner, std::string(method), std::move(handler)});
    }
    void Remove(const void* owner, std::string_view method) {
        for (auto it = handlers_.rbegin(); it != handlers_.rend(); ++it) {
            if (it->owner == owner && it->method == method) {
                handlers_.erase(std::next(it).base());
                return;
            }
        }
    }
    void RemoveAll(const void* owner) {
        std::erase_if(handlers_, [owner](const Entry& e) { return e.owner == owner; });
    }

    bool empty() const { return handlers_.empty(); }
    std::size_t size() const { return handlers_.size(); }

    // Calls every handler in the order added. Handlers may add or remove handlers while
    // being raised; those changes apply from the next raise. An error thrown by a handler
    // leaves Raise and the later handlers do not run.
    void Raise(Args... args) const {
        if (handlers_.empty())
            return;
        const auto snapshot = handlers_;
        for (const auto& e : snapshot)
            e.handler(args...);
    }

private:
    struct Entry {
        const void* owner;
        std::string method;
        Handler handler;
    };
    std::vector<Entry> handlers_;
};

// Raises one event (raise) named eventName on a package's behalf. The engine's guard reports
// an error a handler throws and lets the package go on with its next event.
using EventGuard =
    std::function<void(std::string_view eventName, const std::function<void()>& raise)>;

} // namespace wp

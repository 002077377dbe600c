/*
 * Keeps an unsorted list of delayed calls and, on each RunDue, searches it for the ones that have
 * fallen due. Every entry takes a number from nextOrder_, which breaks ties between equal due
 * times and separates older entries from those added during a run. Calls may schedule or cancel
 * others while a run is in progress, because the list is searched afresh after each one.
 */
#include "platform/engine/Scheduler.h"

#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"

#include <algorithm>

namespace wp {

void Scheduler::Invoke(Component& target, std::string_view method, double now, float delay,
                       std::function<void()> call) {
    // A negative delay counts as zero, so the call is due at once. The interval of -1 marks it as
    // a one-time call.
    entries_.push_back({target.weak_from_this(), &target, std::string(method),
                        now + std::max(0.0f, delay), -1.0, nextOrder_++, std::move(call)});
}

void Scheduler::InvokeRepeating(Component& target, std::string_view method, double now, float delay,
                                float interval, std::function<void()> call) {
    // Clamping the interval to zero keeps a negative argument from turning the entry into a
    // one-time call.
    entries_.push_back({target.weak_from_this(), &target, std::string(method),
                        now + std::max(0.0f, delay), std::max(0.0f, interval), nextOrder_++,
                        std::move(call)});
}

void Scheduler::Cancel(const Component& target, std::string_view method) {
    std::erase_if(entries_,
                  [&](const Entry& e) { return e.targetId == &target && e.method == method; });
}

void Scheduler::CancelAll(const Component& target) {
    std::erase_if(entries_, [&](const Entry& e) { return e.targetId == &target; });
}

bool Scheduler::IsInvoking(const Component& target, std::string_view method) const {
    return Pending(target, method) > 0;
}

std::size_t Scheduler::Pending(const Component& target, std::string_view method) const {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(),
                      [&](const Entry& e) { return e.targetId == &target && e.method == method; }));
}

void Scheduler::RunDue(double now, Engine& engine) {
    std::erase_if(entries_, [](const Entry& e) {
        auto t = e.target.lock();
        return !t || !t->isAlive();
    });
    // Entries numbered from here on wait for a later run, so a call that schedules itself with no
    // delay cannot keep this loop going.
    const std::uint64_t limit = nextOrder_;
    for (;;) {
        // The earliest due call among those scheduled before this run.
        auto best = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->order >= limit || it->dueSeconds > now)
                continue;
            if (best == entries_.end() || it->dueSeconds < best->dueSeconds ||
                (it->dueSeconds == best->dueSeconds && it->order < best->order)) {
                best = it;
            }
        }
        if (best == entries_.end())
            return;
        auto target = best->target.lock();
        // The call and its name are copied out because erasing the entry, or a call that adds
        // entries, invalidates best.
        std::function<void()> call = best->call;
        const std::string method = best->method;
        if (best->intervalSeconds >= 0) {
            // A repeating call runs once per frame at most; it keeps its place after this run.
            best->dueSeconds = std::max(best->dueSeconds + best->intervalSeconds, now + 1e-9);
            best->order = nextOrder_++;
        } else {
            entries_.erase(best);
        }
        // An earlier call in this run may have destroyed the target, so it is checked again.
        if (target && target->isAlive())
            engine.Guard(*target, method, call);
    }
}

} // namespace wp

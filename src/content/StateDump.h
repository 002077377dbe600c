// The state of a running engine as JSON, for tests, bug reports and the headless runner:
// time, frame-rate target, sensors, screen, main camera, every object with every component
// and field, class-wide fields, emitters and their live particles, preferences,
// settings-screen requests, scheduled calls, GUI labels and the log. Layout in
// assets/scenes/README.md.
#pragma once

#include <nlohmann/json.hpp>

namespace wp {

class ComponentRegistry;
class Engine;

nlohmann::ordered_json DumpState(Engine& engine, const ComponentRegistry& registry);

} // namespace wp

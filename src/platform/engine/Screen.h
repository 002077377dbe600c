// Screen size in pixels and the device orientation, as the host reports them.
#pragma once

namespace wp {

enum class DeviceOrientation {
    Unknown,
    Portrait,
    PortraitUpsideDown,
    LandscapeLeft,
    LandscapeRight,
    FaceUp,
    FaceDown
};

const char* DeviceOrientationName(DeviceOrientation o);

struct Screen {
    int width = 1080;
    int height = 1920;
    DeviceOrientation orientation = DeviceOrientation::Portrait;
};

} // namespace wp

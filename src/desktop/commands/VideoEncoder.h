// Encodes frames to a video file by piping raw RGBA to ffmpeg (H.264 in yuv420p). ffmpeg
// is started directly with an argument list, never through a shell, so no part of the
// file name is ever interpreted as a command or an option. Linux only (posix_spawn).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace wp {

class VideoEncoder {
public:
    // Starts `program` (found on PATH) writing path. Throws std::runtime_error with a
    // clear message when it cannot be started (e.g. ffmpeg is not installed).
    VideoEncoder(const std::filesystem::path& path, int widthPx, int heightPx,
                 double framesPerSecond, std::string program = "ffmpeg");
    // Without Finish the encoder is stopped and the partial file is left as ffmpeg left it.
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // One frame, width * height * 4 bytes, rows from the top. Throws std::runtime_error
    // when the encoder has stopped (its exit status in the message).
    void Write(std::span<const std::uint8_t> rgba);
    // Closes the pipe and waits; throws std::runtime_error when the encoder failed.
    void Finish();

    // The argument list the encoder is started with (for tests and error messages).
    static std::vector<std::string> Arguments(const std::filesystem::path& path, int widthPx,
                                              int heightPx, double framesPerSecond,
                                              const std::string& program = "ffmpeg");

private:
    int Wait();

    std::string program_;
    std::size_t frameBytes_ = 0;
    int pipe_ = -1; // the encoder's standard input
    int pid_ = -1;
    bool finished_ = false;
    void (*previousSigpipe_)(int) = nullptr; // restored when the encoder goes
};

} // namespace wp

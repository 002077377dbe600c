#include "desktop/commands/RenderCommand.h"

#include "desktop/cli/FileChecks.h"
#include "desktop/cli/NumberOption.h"
#include "desktop/cli/ProgressBar.h"
#include "desktop/cli/SizeText.h"
#include "desktop/commands/VideoEncoder.h"
#include "desktop/session/CommandCommon.h"
#include "desktop/session/Session.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Log.h"
#include "platform/host/WallpaperHost.h"
#include "render/FrameQuality.h"
#include "render/HeadlessContext.h"
#include "render/Png.h"
#include "render/SceneRenderer.h"

#include <CLI/CLI.hpp>

#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <future>
#include <iostream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace wp {

namespace {

constexpr int kUsage = 2;
constexpr int kFailure = 1;

enum class OutputKind { Png, Frames, Video };

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Throws std::invalid_argument when out names none of the three outputs.
OutputKind KindOf(const std::filesystem::path& out) {
    const std::string text = out.string();
    if (!text.empty() && text.back() == '/')
        return OutputKind::Frames;
    std::error_code ec;
    if (std::filesystem::is_directory(out, ec))
        return OutputKind::Frames;
    const std::string extension = Lower(out.extension().string());
    if (extension == ".png")
        return OutputKind::Png;
    if (extension == ".mp4")
        return OutputKind::Video;
    throw std::invalid_argument("--out " + text +
                                ": give FILE.png (the last frame), DIR/ (every frame) or "
                                "FILE.mp4 (a video)");
}

std::string Seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Every file is closed by now; what is left in the streams goes out before the process ends.
void EndProcessNow(std::ostream& out, std::ostream& err) {
    if (kSanitized)
        return;
    out.flush();
    err.flush();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(0);
}

// SIGINT and SIGTERM during a render end it between frames, so that what was written can be
// said and a cut video never takes the final name. A second one ends the process at once.
volatile std::sig_atomic_t gInterrupt = 0;

class RenderInterrupt {
public:
    RenderInterrupt() {
        gInterrupt = 0;
        struct sigaction action {};
        action.sa_handler = [](int signal) { gInterrupt = signal; };
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        ::sigaction(SIGINT, &action, &previousInt_);
        ::sigaction(SIGTERM, &action, &previousTerm_);
    }
    ~RenderInterrupt() {
        ::sigaction(SIGINT, &previousInt_, nullptr);
        ::sigaction(SIGTERM, &previousTerm_, nullptr);
    }
    RenderInterrupt(const RenderInterrupt&) = delete;
    RenderInterrupt& operator=(const RenderInterrupt&) = delete;

    int signal() const { return gInterrupt; }

private:
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
};

std::filesystem::path FramePath(const std::filesystem::path& dir, std::int64_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%05lld.png", static_cast<long long>(index));
    return dir / name;
}

// Where the frames go, checked and opened before the run so a long render is not lost at
// its end.
class FrameSink {
public:
    FrameSink(OutputKind kind, std::filesystem::path out, glm::ivec2 size, double dtSeconds,
              std::string videoProgram)
        : kind_(kind), out_(std::move(out)), size_(size), dtSeconds_(dtSeconds),
          videoProgram_(std::move(videoProgram)) {
        std::error_code ec;
        try {
            if (kind_ == OutputKind::Frames) {
                // The folder itself, never its parents (checked as the command line parsed).
                if (!std::filesystem::is_directory(out_, ec))
                    std::filesystem::create_directory(out_, ec);
                if (ec)
                    throw std::runtime_error("cannot create the directory " + out_.string() + ": " +
                                             ec.message());
                CheckDirectoryWritable(out_);
            } else {
                CheckFileWritable(out_);
            }
        } catch (const std::runtime_error& e) {
            throw std::runtime_error(std::string("--out: ") + e.what());
        }
    }

    // A video is written under a name that says it is partial until its last frame is in.
    ~FrameSink() {
        if (!video_)
            return;
        video_.reset();
        std::error_code ec;
        std::filesystem::remove(PartialVideo(), ec);
    }
    FrameSink(const FrameSink&) = delete;
    FrameSink& operator=(const FrameSink&) = delete;

    // Starts the video encoder, once there is something to draw with.
    void Start() {
        if (kind_ == OutputKind::Video)
            video_ = std::make_unique<VideoEncoder>(PartialVideo(), size_.x, size_.y,
                                                    1.0 / dtSeconds_, videoProgram_);
    }

    // clip.mp4 -> clip.partial.mp4, beside it.
    std::filesystem::path PartialVideo() const {
        std::filesystem::path partial = out_;
        partial.replace_filename(out_.stem().string() + ".partial" + out_.extension().string());
        return partial;
    }

    bool everyFrame() const { return kind_ != OutputKind::Png; }

    void Frame(std::int64_t index, const std::vector<std::uint8_t>& rgba) {
        if (kind_ == OutputKind::Frames)
            WritePng(FramePath(out_, index).string(), size_.x, size_.y, rgba);
        else if (kind_ == OutputKind::Video)
            video_->Write(rgba);
        else
            WritePng(out_.string(), size_.x, size_.y, rgba);
        ++written_;
    }

    // A video with no frame is dropped rather than left as an empty or broken file; a
    // whole one takes its name.
    void Finish() {
        if (!video_)
            return;
        if (written_ > 0) {
            video_->Finish();
            video_.reset();
            std::error_code ec;
            std::filesystem::rename(PartialVideo(), out_, ec);
            if (ec)
                throw std::runtime_error("cannot name the video " + out_.string() + ": " +
                                         ec.message());
            return;
        }
        video_.reset();
        std::error_code ec;
        std::filesystem::remove(PartialVideo(), ec);
    }

    // The render stops before its last frame: what stays, said for the user. A video so far
    // is closed whole under its partial name; the final name is never written.
    std::string Interrupted() {
        const std::string count =
            std::to_string(written_) + (written_ == 1 ? " frame" : " frames");
        switch (kind_) {
        case OutputKind::Png:
            return "nothing written (" + out_.string() + " is written after the last frame)";
        case OutputKind::Frames:
            if (written_ == 0)
                return "no frame written to " + out_.string();
            return out_.string() + " holds the " + count + " written, " +
                   FramePath(out_, 0).filename().string() + " to " +
                   FramePath(out_, written_ - 1).filename().string();
        case OutputKind::Video:
            break;
        }
        const std::filesystem::path partial = PartialVideo();
        std::string kept;
        if (video_ && written_ > 0) {
            try {
                video_->Finish();
                kept = "the first " + count + " are in " + partial.string() + "; ";
            } catch (const std::runtime_error& e) {
                kept = std::string("the video so far is lost (") + e.what() + "); ";
            }
        }
        if (kept.empty() || kept.rfind("the first", 0) != 0) {
            std::error_code ec;
            std::filesystem::remove(partial, ec);
        }
        video_.reset();
        return kept + out_.string() + " was not written";
    }

    std::string Summary() const {
        if (kind_ == OutputKind::Png)
            return "wrote " + out_.string();
        return "wrote " + std::to_string(written_) + (written_ == 1 ? " frame" : " frames") +
               " to " + out_.string();
    }

private:
    OutputKind kind_;
    std::filesystem::path out_;
    glm::ivec2 size_;
    double dtSeconds_;
    std::string videoProgram_;
    std::unique_ptr<VideoEncoder> video_;
    std::int64_t written_ = 0;
};

// The GL side of a render, the headless context and the renderer, made on a thread of its
// own while this one loads the scene and warms it up: loading the driver and linking the
// shaders is most of a one-frame render's start. Take hands them to the calling thread.
class DrawingStart {
public:
    struct Drawing {
        std::unique_ptr<HeadlessContext> context;
        std::unique_ptr<SceneRenderer> renderer; // destroyed first, while the context is current
    };

    explicit DrawingStart(std::optional<QualityChoice> quality)
        : made_(std::async(std::launch::async, &DrawingStart::Make, quality)) {}
    DrawingStart(const DrawingStart&) = delete;
    DrawingStart& operator=(const DrawingStart&) = delete;
    // A render that stops before Take still waits for the thread, and frees the renderer
    // with its context current.
    ~DrawingStart() {
        if (!made_.valid())
            return;
        try {
            Take();
        } catch (const std::runtime_error&) {
            // Nothing was drawn, so why there is no GL does not matter here.
        }
    }

    // Waits for the thread; throws std::runtime_error when there is no GL context or the
    // shaders cannot run. The context is current on this thread after.
    Drawing Take() {
        Drawing drawing = made_.get();
        drawing.context->MakeCurrent();
        return drawing;
    }

private:
    static Drawing Make(std::optional<QualityChoice> quality) {
        Drawing drawing;
        drawing.context = std::make_unique<HeadlessContext>();
        // The steps a running wallpaper has on this GL (a CPU rasteriser is offered no
        // multisampling: a fifth of the memory and most of a frame, for the same picture).
        FrameQuality steps(drawing.context->description().c_str());
        steps.Choose(WithoutFrameRate(quality));
        drawing.renderer = std::make_unique<SceneRenderer>(steps.settings());
        drawing.context->Release();
        return drawing;
    }

    std::future<Drawing> made_;
};

std::string Gigabytes(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
    return text;
}

// MemAvailable and SwapFree of /proc/meminfo; nullopt where it cannot be read.
std::optional<std::uint64_t> AvailableMemoryBytes() {
    std::FILE* file = std::fopen("/proc/meminfo", "r");
    if (file == nullptr)
        return std::nullopt;
    std::optional<std::uint64_t> available;
    std::uint64_t swap = 0;
    char line[128];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        unsigned long long kib = 0;
        if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1)
            available = kib * 1024;
        else if (std::sscanf(line, "SwapFree: %llu kB", &kib) == 1)
            swap = kib * 1024;
    }
    std::fclose(file);
    if (!available)
        return std::nullopt;
    return *available + swap;
}

} // namespace

std::uint64_t RenderPeakBytes(glm::ivec2 size) {
    constexpr std::uint64_t kBaseBytes = 100'000'000;
    constexpr std::uint64_t kBytesPerPixel = 10;
    return kBaseBytes + kBytesPerPixel * static_cast<std::uint64_t>(std::max(size.x, 0)) *
                            static_cast<std::uint64_t>(std::max(size.y, 0));
}

std::optional<RenderMemoryNote> CheckRenderMemory(glm::ivec2 size,
                                                  std::optional<std::uint64_t> availableBytes) {
    constexpr std::uint64_t kSayFromBytes = 1'000'000'000;
    const std::uint64_t peak = RenderPeakBytes(size);
    const std::string sizeText = std::to_string(size.x) + "x" + std::to_string(size.y);
    if (availableBytes && peak > *availableBytes)
        return RenderMemoryNote{"--size " + sizeText + " takes about " + Gigabytes(peak) +
                                    " of memory and " + Gigabytes(*availableBytes) +
                                    " is available; give a smaller --size",
                                true};
    if (peak >= kSayFromBytes)
        return RenderMemoryNote{sizeText + " takes about " + Gigabytes(peak) + " of memory", false};
    return std::nullopt;
}

int RunRenderCommand(const RenderRequest& request, std::ostream& out, std::ostream& err) {
    const auto fail = [&err](int code, const std::string& what) {
        err << "wallpaper render: " << what << '\n';
        return code;
    };

    if (request.frames < 1)
        return fail(kUsage, "--frames " + std::to_string(request.frames) + ": give 1 or more");
    if (request.size.x < 1 || request.size.y < 1 || request.size.x > kMaxSidePx ||
        request.size.y > kMaxSidePx) {
        return fail(kUsage, "--size " + std::to_string(request.size.x) + "x" +
                                std::to_string(request.size.y) + ": each side must be from 1 to " +
                                std::to_string(kMaxSidePx));
    }
    if (!(request.dtSeconds > 0.0) || !std::isfinite(request.dtSeconds))
        return fail(kUsage,
                    "--dt " + Seconds(request.dtSeconds) + ": give a step of more than 0 seconds");
    if (!(request.warmupSeconds >= 0.0) || request.warmupSeconds > kMaxWarmupSeconds)
        return fail(kUsage, "--warmup " + Seconds(request.warmupSeconds) +
                                ": give a number of seconds from 0 to " +
                                Seconds(kMaxWarmupSeconds));
    const double steps = std::round(request.warmupSeconds / request.dtSeconds);
    if (steps > static_cast<double>(kMaxWarmupSteps))
        return fail(kUsage, "a warm-up of " + Seconds(request.warmupSeconds) + " s in steps of " +
                                Seconds(request.dtSeconds) + " s takes more than " +
                                std::to_string(kMaxWarmupSteps) +
                                " steps; give a shorter --warmup or a longer --dt");
    const auto warmupSteps = static_cast<std::int64_t>(steps);
    OutputKind kind{};
    try {
        kind = KindOf(request.out);
    } catch (const std::invalid_argument& e) {
        return fail(kUsage, e.what());
    }
    // Said before a render that takes gigabytes; one that cannot fit does not start.
    if (const auto note = CheckRenderMemory(request.size, AvailableMemoryBytes())) {
        if (note->refuse)
            return fail(kFailure, note->text);
        err << "wallpaper render: " << note->text << '\n';
    }

    // Every thread allocates from the one heap. A thread of its own would grow its own heap
    // a page at a time, and the driver's start allocates megabytes on one: 2,400 system
    // calls, 5 ms of a one-frame render's start.
    mallopt(M_ARENA_MAX, 1);
    DrawingStart drawingStart(request.quality);
    SessionOptions options;
    options.showFps = request.showFps;
    std::optional<HeadlessStart> start = StartHeadless(request, options, "wallpaper render", err);
    if (!start)
        return kUsage;
    Session& session = *start->session;
    Engine& engine = session.engine();
    // What went wrong while loading (a bad texture, say) is shown once; so is every later
    // warning and error of the wallpaper.
    EchoLogProblems(engine.log(), "wallpaper render", err);
    if (session.camera() == nullptr)
        return fail(kUsage, (request.scene ? request.scene->string() : std::string("the scene")) +
                                ": has no active camera to render through");

    try {
        RenderInterrupt interrupt;
        FrameSink sink(kind, request.out, request.size, request.dtSeconds, request.videoProgram);
        ProgressBar progress = ProgressBar::ForStandardError(warmupSteps + request.frames);
        const auto interrupted = [&](std::int64_t framesDone) {
            progress.Finish();
            const int signal = interrupt.signal();
            err << "wallpaper render: interrupted by " << (signal == SIGINT ? "SIGINT" : "SIGTERM")
                << (framesDone == 0 ? std::string(" before the first frame")
                                    : " after " + std::to_string(framesDone) + " of " +
                                          std::to_string(request.frames) + " frames")
                << "; " << sink.Interrupted() << '\n';
            return 128 + signal;
        };
        // The events before the first frame set the scene up, so the warm-up already runs
        // the theme they choose; the warm-up itself draws nothing.
        if (start->script)
            start->script->ApplyDue(0, session);
        for (std::int64_t i = 0; i < warmupSteps; ++i) {
            if (interrupt.signal() != 0)
                return interrupted(0);
            session.Step(request.dtSeconds);
            progress.Update(i + 1);
        }

        const DrawingStart::Drawing drawing = drawingStart.Take();
        SceneRenderer& renderer = *drawing.renderer;
        sink.Start();
        std::vector<std::uint8_t> rgba;
        bool drawnThisFrame = false;
        bool drawnEver = false;
        FrameHooks hooks;
        hooks.render = [&] {
            drawnThisFrame = false;
            // A hidden wallpaper draws nothing; the image before stays on screen.
            if (!session.host().isVisible())
                return;
            const Camera* camera = session.camera();
            if (camera == nullptr)
                return;
            renderer.Render(engine.scene(), *camera, request.size.x, request.size.y);
            drawnThisFrame = drawnEver = true;
        };
        hooks.overlay = [&] {
            if (drawnThisFrame)
                renderer.DrawLabels(engine.gui().labels());
        };

        for (std::int64_t i = 0; i < request.frames; ++i) {
            if (interrupt.signal() != 0)
                return interrupted(i);
            if (start->script && i > 0)
                start->script->ApplyDue(i, session);
            session.Step(request.dtSeconds, hooks);
            // Frames before the first drawing have no image to write; a hidden frame writes
            // the pixels read before it again.
            if (sink.everyFrame() && drawnEver) {
                if (drawnThisFrame)
                    renderer.ReadPixels(rgba);
                sink.Frame(i, rgba);
            }
            progress.Update(warmupSteps + i + 1);
        }
        // Hidden frames leave the renderer's frame alone, so it holds the last one drawn.
        if (!sink.everyFrame() && drawnEver) {
            renderer.ReadPixels(rgba);
            // The scene is done with: its memory goes back before the frame is compressed,
            // which is when a one-frame render holds the most.
            start->session.reset();
            sink.Frame(request.frames - 1, rgba);
        }
        sink.Finish();
        progress.Finish();
        if (!drawnEver) {
            err << "wallpaper render: the wallpaper was hidden in all " << request.frames
                << " frames; nothing was drawn and nothing written\n";
            return 0;
        }
        out << "wallpaper render: " << request.frames
            << (request.frames == 1 ? " frame" : " frames") << " of " << request.size.x << "x"
            << request.size.y << "; " << sink.Summary() << '\n';
        if (request.endProcessWhenDone)
            EndProcessNow(out, err);
    } catch (const std::exception& e) {
        return fail(kFailure, e.what());
    }
    return 0;
}

void AddRenderCommand(CLI::App& app) {
    auto request = std::make_shared<RenderRequest>();
    request->endProcessWhenDone = true;
    CLI::App* render = app.add_subcommand(
        "render", "Run the wallpaper headless and write its frames as PNG or video (no display "
                  "needed); the same options give the same pixels");
    render
        ->add_option("--out", request->out,
                     "FILE.png: the last frame; DIR/ (or an existing directory): every frame as "
                     "DIR/frame-00000.png, ...; FILE.mp4: a video through ffmpeg. The file or "
                     "DIR is made; the directory it is in must exist")
        ->required()
        ->type_name("FILE.png|DIR/|FILE.mp4")
        ->check(MissingParentDirectory);
    AddWholeNumberOption(*render, "--frames", request->frames, 1,
                         std::numeric_limits<std::int64_t>::max(), "Frames to write");
    AddSizeOption(*render, request->size,
                  "Screen and image size in pixels; the orientation follows (default 1080x1920)");
    AddSecondsOption(*render, "--warmup", request->warmupSeconds, {0.0, true, kMaxWarmupSeconds},
                     "Seconds the scene runs before the first written frame, so that the first "
                     "frame shows the whole figure, 0 to 3600 (default 10; 0: start from the empty "
                     "scene)");
    AddStepOption(*render, request->dtSeconds,
                  "Fixed step in seconds a frame; a video plays at 1/dt frames per second "
                  "(default 1/60)");
    AddSeedOption(*render, request->seed);
    AddSceneOption(*render, request->scene);
    AddHeadlessPrefsOption(*render, request->prefs);
    AddEventsOption(*render, request->events,
                    "Events file: a JSON array of {\"frame\", \"type\", ...} applied before "
                    "their frame (frame N counts written frames; frame 0 comes before the "
                    "warm-up); a visibility event with visible false stops drawing, and "
                    "hidden frames repeat the image before them");
    AddClockOption(*render, request->clock, "ISO");
    AddNoGyroscopeFlag(*render, request->gyroscope);
    render->add_flag("--show-fps", request->showFps, "Draw the frame-time readout");
    AddQualityOption(*render, request->quality,
                     "Drawing quality: best (the default, as automatic is here), battery-saver "
                     "(the lightest step) or a step's number, 0 the finest, as a running "
                     "wallpaper on this GL has them");
    render->callback([request] {
        if (const int code = RunRenderCommand(*request, std::cout, std::cerr); code != 0)
            throw CLI::RuntimeError(code);
    });
}

} // namespace wp

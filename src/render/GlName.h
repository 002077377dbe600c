// Owning handles for GL object names, so every buffer, texture and framebuffer goes with
// its owner. They must be destroyed while their context is current.
#pragma once

#include "render/GlApi.h"

#include <utility>

namespace wp::gl {

enum class Kind { Buffer, Texture, Framebuffer, Renderbuffer, VertexArray };

template <Kind K> class Name {
public:
    Name() = default;
    Name(const Name&) = delete;
    Name& operator=(const Name&) = delete;
    Name(Name&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
    Name& operator=(Name&& other) noexcept {
        if (this != &other) {
            Reset();
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    ~Name() { Reset(); }

    // Drops the old object (if any) and makes a new one.
    GLuint Create() {
        Reset();
        if constexpr (K == Kind::Buffer)
            glGenBuffers(1, &id_);
        else if constexpr (K == Kind::Texture)
            glGenTextures(1, &id_);
        else if constexpr (K == Kind::Framebuffer)
            glGenFramebuffers(1, &id_);
        else if constexpr (K == Kind::Renderbuffer)
            glGenRenderbuffers(1, &id_);
        else
            glGenVertexArrays(1, &id_);
        return id_;
    }
    void Reset() {
        if (id_ == 0)
            return;
        if constexpr (K == Kind::Buffer)
            glDeleteBuffers(1, &id_);
        else if constexpr (K == Kind::Texture)
            glDeleteTextures(1, &id_);
        else if constexpr (K == Kind::Framebuffer)
            glDeleteFramebuffers(1, &id_);
        else if constexpr (K == Kind::Renderbuffer)
            glDeleteRenderbuffers(1, &id_);
        else
            glDeleteVertexArrays(1, &id_);
        id_ = 0;
    }
    GLuint id() const { return id_; }
    explicit operator bool() const { return id_ != 0; }

private:
    GLuint id_ = 0;
};

using Buffer = Name<Kind::Buffer>;
using Texture = Name<Kind::Texture>;
using Framebuffer = Name<Kind::Framebuffer>;
using Renderbuffer = Name<Kind::Renderbuffer>;
using VertexArray = Name<Kind::VertexArray>;

} // namespace wp::gl

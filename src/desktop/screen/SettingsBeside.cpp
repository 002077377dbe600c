/*
 * Keeps at most one settings window, made when a page is first opened and destroyed once it
 * reports itself closed. Events and drawing pass through to it while it exists, and both end by
 * checking whether it has closed.
 */
#include "desktop/screen/SettingsBeside.h"

#include "desktop/screen/SettingsScreenPages.h"
#include "desktop/screen/SettingsWindow.h"

#include <SDL.h>

namespace wp {

SettingsBeside::SettingsBeside(WallpaperHost& host, SettingsScreenDevice device)
    : host_(host), device_(device) {}

SettingsBeside::~SettingsBeside() = default;

bool SettingsBeside::Open(std::string_view className, glm::ivec2 centreOnPx,
                          glm::ivec2 centreOnSizePx) {
    // Looked up first, so an unknown name leaves an open window on its page.
    const SettingsScreenPage* page = FindSettingsScreenPage(className);
    if (page == nullptr)
        return false;
    if (window_) {
        // An open window changes page where it stands; the centring arguments count only for a new
        // one.
        window_->Open(*page);
        return true;
    }
    window_ = std::make_unique<SettingsWindow>(host_, device_, *page, centreOnPx, centreOnSizePx);
    window_->SetNotice(notice_);
    return true;
}

void SettingsBeside::SetNotice(const std::string& notice) {
    // Kept so that a window opened later shows it too.
    notice_ = notice;
    if (window_)
        window_->SetNotice(notice_);
}

bool SettingsBeside::HandleEvent(const SDL_Event& event) {
    if (!window_ || !window_->HandleEvent(event))
        return false;
    DropIfClosed(); // back to the wallpaper alone
    return true;
}

void SettingsBeside::Draw() {
    if (!window_)
        return;
    window_->Draw();
    DropIfClosed();
}

void SettingsBeside::Serve() {
    SDL_Event event;
    // HandleEvent may destroy the window, so it is tested before each poll. Events the window does
    // not take are dropped.
    while (window_ && SDL_PollEvent(&event))
        HandleEvent(event);
    Draw();
}

void SettingsBeside::DropIfClosed() {
    if (window_ && !window_->isOpen())
        window_.reset();
}

} // namespace wp

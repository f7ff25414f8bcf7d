#pragma once
// What the web-process module tells the window, named once for both sides.
namespace tillora::platform::gtk::frame_reports {

// A frame shows a new page, before the page's scripts run: (b main frame, s URL,
// as the origins of the frames it is in, nearest first).
inline constexpr const char* kFrameShown = "tillora-frame-shown";
// The user pressed, touched or typed in a frame: (b main frame).
inline constexpr const char* kUserActed = "tillora-user-acted";

}  // namespace tillora::platform::gtk::frame_reports

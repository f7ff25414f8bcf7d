#pragma once

namespace tillora::platform::gtk {

// Leaves this process's GL dispatch library with no driver to load, for the
// rest of its life, while the processes it starts later load theirs as
// before. Where the only GL is a software rasterizer the window's process
// draws nothing with it, yet the engine brings up EGL there all the same,
// which maps Mesa's rasterizer and its compiler (libLLVM, about 12 MiB of
// pages no other process shares). The page's own process keeps its GL: it
// draws WebGL and cannot start without one.
//
// Must run before anything in this process calls EGL: the dispatch library
// reads its driver list once, on the first call.
void leave_gl_drivers_unloaded();

}  // namespace tillora::platform::gtk

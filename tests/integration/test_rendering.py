"""What the page can draw with, and which process of the shell holds the GL
driver, on a machine whose only GL is a software rasterizer."""

import os
import unittest

import harness

GREEN = [0, 255, 0, 255]
# Mesa's software rasterizer and the compiler it brings.
GL_DRIVER_FILES = ("swrast_dri.so", "libLLVM")


def mapped_gl_driver_files(pid):
    with open(f"/proc/{pid}/maps") as maps:
        paths = {line.split(maxsplit=5)[5].strip() for line in maps if len(line.split(maxsplit=5)) == 6}
    return sorted({os.path.basename(path) for path in paths
                   if any(name in os.path.basename(path) for name in GL_DRIVER_FILES)})


class RenderingTest(harness.SessionTestCase):
    def test_the_page_draws_with_webgl_while_the_window_process_loads_no_gl_driver(self):
        shell = self.start_shell("/rendering/page.html")
        drawn = self.session.latest_beacon("rendering:drawn", timeout=30)
        self.assertEqual(drawn, {"webgl": GREEN, "webgl2": GREEN, "2d": GREEN})
        [web] = harness.child_processes(shell.pid, "WebKitWebProces")
        self.assertTrue(mapped_gl_driver_files(web), "the page's process draws WebGL with the driver")
        self.assertEqual(mapped_gl_driver_files(shell.pid), [])
        # The helpers the shell starts later inherit its environment as it was.
        with open(f"/proc/{web}/environ", "rb") as environ:
            self.assertNotIn(b"__EGL_VENDOR_LIBRARY_FILENAMES", environ.read())

    def test_a_driver_list_of_the_users_own_reaches_the_page_process(self):
        vendors = "/usr/share/glvnd/egl_vendor.d/50_mesa.json"
        if not os.path.exists(vendors):
            self.skipTest("no Mesa driver list installed")
        shell = self.start_shell("/rendering/page.html", env={"__EGL_VENDOR_LIBRARY_FILENAMES": vendors})
        drawn = self.session.latest_beacon("rendering:drawn", timeout=30)
        self.assertEqual(drawn["webgl"], GREEN)
        [web] = harness.child_processes(shell.pid, "WebKitWebProces")
        with open(f"/proc/{web}/environ", "rb") as environ:
            self.assertIn(b"__EGL_VENDOR_LIBRARY_FILENAMES=" + vendors.encode() + b"\0", environ.read())


if __name__ == "__main__":
    unittest.main()

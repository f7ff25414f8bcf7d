#!/usr/bin/env python3
"""Serves the demo till application on loopback, standing in for the hosted one."""
import argparse
import functools
import http.server
import os

parser = argparse.ArgumentParser()
parser.add_argument("--port", type=int, default=28800)
args = parser.parse_args()

handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=os.path.dirname(os.path.abspath(__file__)))
handler.log_message = lambda *a: None
server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler)
print(f"demo till application on http://127.0.0.1:{args.port}/", flush=True)
server.serve_forever()

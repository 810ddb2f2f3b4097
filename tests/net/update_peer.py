#!/usr/bin/env python3
"""HTTP peer for the update check's tests: python's http.server serving a folder, plus a few
paths that misbehave on purpose. Prints its port on the first line, then serves until killed.

  /redirect/<path>  302 to /<path>
  /stall            announces 10 MB, sends 1000 bytes, then nothing
  /short            announces 100 bytes, sends 50 and closes
"""
import http.server
import socketserver
import sys
import time


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path.startswith("/redirect/"):
            self.send_response(302)
            self.send_header("Location", self.path[len("/redirect"):])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if self.path == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", str(10_000_000))
            self.end_headers()
            self.wfile.write(b"x" * 1000)
            self.wfile.flush()
            try:
                for _ in range(600):
                    time.sleep(0.1)
            except Exception:
                pass
            return
        if self.path == "/short":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"y" * 50)
            self.wfile.flush()
            self.close_connection = True
            return
        super().do_GET()


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    folder = sys.argv[1]
    handler = lambda *a, **k: Handler(*a, directory=folder, **k)
    with Server(("127.0.0.1", 0), handler) as httpd:
        print(httpd.server_address[1], flush=True)
        httpd.serve_forever()


if __name__ == "__main__":
    main()

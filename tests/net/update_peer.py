#!/usr/bin/env python3
"""HTTP peer for the update check's tests: python's http.server serving a folder, plus a few
paths that misbehave on purpose. Prints its port on the first line, then serves until killed.

  /redirect/<path>  302 to /<path>
  /stall            announces 1 MB, sends 1000 bytes, then nothing
  /short            announces 100 bytes, sends 50 and closes
  /huge             announces 600 MB and sends zeros until the client goes away
  /zeros/<n>        n zero bytes, announced, sent in 64 KiB pieces
  /trickle          announces 40 bytes, sends one every quarter second
  /unannounced/<n>  n zero bytes without a Content-Length, ended by closing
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
            self.send_header("Content-Length", str(1_000_000))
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
        if self.path == "/huge":
            self.send_zeros(600_000_000)
            return
        if self.path.startswith("/zeros/"):
            self.send_zeros(int(self.path[len("/zeros/"):]))
            return
        if self.path.startswith("/unannounced/"):
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(bytes(int(self.path[len("/unannounced/"):])))
            self.close_connection = True
            return
        if self.path == "/trickle":
            self.send_response(200)
            self.send_header("Content-Length", "40")
            self.end_headers()
            try:
                for _ in range(40):
                    self.wfile.write(b"t")
                    self.wfile.flush()
                    time.sleep(0.25)
            except OSError:
                pass
            return
        super().do_GET()

    def send_zeros(self, count):
        self.send_response(200)
        self.send_header("Content-Length", str(count))
        self.end_headers()
        piece = bytes(65536)
        try:
            while count > 0:
                n = min(count, len(piece))
                self.wfile.write(piece[:n])
                count -= n
        except OSError:
            pass  # the client gave up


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

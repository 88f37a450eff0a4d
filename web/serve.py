#!/usr/bin/env python3
"""Serves the built page (build/web) on 127.0.0.1, port 8080 or the next free one, until
interrupted. Any static file server would do; this one says where it is and sends the wasm with
the type browsers need to compile it while it downloads."""
import functools
import http.server
import sys

FIRST_PORT = 8080
PORTS_TRIED = 100


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.js': 'text/javascript'}

    def end_headers(self):
        # A rebuilt page shows on the next reload.
        self.send_header('Cache-Control', 'no-cache')
        super().end_headers()

    def log_message(self, *args):
        pass


def main():
    site = sys.argv[1] if len(sys.argv) > 1 else 'build/web'
    handler = functools.partial(Handler, directory=site)
    for port in range(FIRST_PORT, FIRST_PORT + PORTS_TRIED):
        try:
            server = http.server.ThreadingHTTPServer(('127.0.0.1', port), handler)
            break
        except OSError:
            continue
    else:
        sys.exit(f'cubewalk: no free port from {FIRST_PORT} to {FIRST_PORT + PORTS_TRIED - 1}')
    print(f'cubewalk: serving {site} at http://127.0.0.1:{port}/ (Ctrl+C stops)', flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == '__main__':
    main()

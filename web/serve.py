#!/usr/bin/env python3
"""Serves the built page (build/web) on 127.0.0.1, port 8080 or the next free one, until
interrupted. Any static file server would do; this one says where it is, sends the wasm with the
type browsers need to compile it while it downloads, sends text and wasm gzipped to a browser
that takes gzip, and sends with each file the page's Content-Security-Policy (web/policy.mjs) and
the headers that keep it to itself."""
import functools
import gzip
import html.parser
import http.server
import os
import sys
import urllib.parse

FIRST_PORT = 8080
PORTS_TRIED = 100


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.js': 'text/javascript',
                      '.webmanifest': 'application/manifest+json'}
    # Types that shrink under gzip; the PNG icons are compressed already.
    compressed_types = ('text/', 'application/wasm', 'application/json',
                        'application/manifest+json')

    def do_GET(self):
        if not self.send_compressed(with_body=True):
            super().do_GET()

    def do_HEAD(self):
        if not self.send_compressed(with_body=False):
            super().do_HEAD()

    def send_compressed(self, with_body):
        """Sends the file asked for gzipped, if the client takes gzip and the file is one that
        shrinks; otherwise sends nothing and says so, for the plain handler to answer."""
        accepted = [part.split(';')[0].strip()
                    for part in self.headers.get('Accept-Encoding', '').split(',')]
        if 'gzip' not in accepted:
            return False
        name = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        path = self.translate_path(self.path)
        if name.endswith('/') and os.path.isdir(path):
            path = os.path.join(path, 'index.html')
        content_type = self.guess_type(path)
        if not os.path.isfile(path) or not content_type.startswith(self.compressed_types):
            return False
        with open(path, 'rb') as file:
            body = gzip.compress(file.read())
        self.send_response(200)
        self.send_header('Content-Type', content_type)
        self.send_header('Content-Encoding', 'gzip')
        self.send_header('Content-Length', str(len(body)))
        self.send_header('Vary', 'Accept-Encoding')
        self.end_headers()
        if with_body:
            self.wfile.write(body)
        return True

    def end_headers(self):
        # A rebuilt page shows on the next reload.
        self.send_header('Cache-Control', 'no-cache')
        # The policy the page carries, with each file: the service worker and the painter's worker
        # run under the policy their own script comes with. A header also says what the page's
        # meta element cannot: that no page, of this site or another, may show it in a frame.
        policy = page_policy(self.directory)
        if policy:
            self.send_header('Content-Security-Policy', policy + "; frame-ancestors 'none'")
        # No file is taken for another type than the one it is sent as; no address of the page
        # goes with what it asks of other sites; no page of another site that opens this one, or
        # that this one opens, shares its window.
        self.send_header('X-Content-Type-Options', 'nosniff')
        self.send_header('Referrer-Policy', 'no-referrer')
        self.send_header('Cross-Origin-Opener-Policy', 'same-origin')
        super().end_headers()

    def log_message(self, *args):
        pass


class PolicyReader(html.parser.HTMLParser):
    """The Content-Security-Policy of a page's meta element, in `policy`, or None."""

    def __init__(self):
        super().__init__()
        self.policy = None

    def handle_starttag(self, tag, attrs):
        attributes = dict(attrs)
        if (tag == 'meta' and self.policy is None and
                (attributes.get('http-equiv') or '').lower() == 'content-security-policy'):
            self.policy = attributes.get('content')


def page_policy(site):
    """The policy of the site's page, read anew for each answer, so that a rebuilt page's comes
    with its files; None for a site with no page or a page with no policy (the bench serves the
    three.js peer's page, which has none, as this serves cubewalk's)."""
    reader = PolicyReader()
    try:
        with open(os.path.join(site, 'index.html'), encoding='utf-8') as page:
            reader.feed(page.read())
    except OSError:
        return None
    return reader.policy


def main():
    site = sys.argv[1] if len(sys.argv) > 1 else 'build/web'
    if not os.path.isfile(os.path.join(site, 'index.html')):
        sys.exit(f'cubewalk: {site} has no index.html: build the page first (./run --web)')
    if not page_policy(site):
        print(f'cubewalk: {site}/index.html carries no Content-Security-Policy; serving it '
              'without one', file=sys.stderr, flush=True)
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

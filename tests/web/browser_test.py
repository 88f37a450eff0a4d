#!/usr/bin/env python3
"""cubewalk's page end to end in headless Chromium, driven over the DevTools protocol.

Serves the built site on 127.0.0.1, loads it with the page's clock pinned to a second, and
checks: the canvas against the desktop program's picture of the same second; w then s gives the
picture back; other keys and the pointer change nothing; F11 goes fullscreen and back to 640 by
480 with the browser's default prevented; Esc stops the frames, ends input and shows exit status
0; and nothing at all reaches the console. With --measure it prints timings instead.

Usage: browser_test.py SITE DESKTOP_PNG [--renderer swiftshader|angle] [--second 'Y-M-D h:m:s']
       browser_test.py SITE --measure [--renderer swiftshader|angle]
The second is in UTC, as the desktop program's clock is pinned with TZ=UTC.
"""
import argparse
import base64
import datetime
import functools
import http.server
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # nothing left in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'web'))
import serve as page_server  # noqa: E402  (the page's own server: its types and headers)

WIDTH, HEIGHT = 640, 480
TOLERANCE = 10  # levels in 255
# Of the pixels, against the desktop. The page matches 99.99 % and more; a cube whose faces come
# in another order than the desktop toolkit's still matches about 98 %.
MATCHING_SHARE = 0.99
SAME_SHARE = 0.999  # of the pixels, page against itself
WALK_STEPS = 5  # half a unit
WALKED_SHARE = 0.99  # at most this share of the pixels stays after walking
RENDERERS = {
    # ANGLE on SwiftShader's Vulkan, as Chromium falls back to without a GPU. The older
    # --use-gl=swiftshader draws with the same renderer but reads every frame back for software
    # compositing, and the browser itself then warns about the stall on the page's console.
    'swiftshader': ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
    'angle': ['--use-gl=angle', '--use-angle=gl-egl', '--ignore-gpu-blocklist'],
}

# Runs before the page's own scripts: pins Date.now to the second (then lets it run, as the
# desktop tests' libfaketime does), and watches what the page does without changing it: the
# frames (one clear each) and whether each key's default action was prevented.
WATCH = """
(() => {
  const start = performance.now();
  Date.now = () => %d + Math.floor(performance.now() - start);
  const watch = window.__watch = {frames: [], drawEnds: [], keys: []};
  const proto = WebGLRenderingContext.prototype;
  const clear = proto.clear, drawArrays = proto.drawArrays;
  proto.clear = function(mask) { watch.frames.push(performance.now()); return clear.call(this, mask); };
  proto.drawArrays = function(mode, first, count) {
    const result = drawArrays.call(this, mode, first, count);
    watch.drawEnds.push(performance.now());
    return result;
  };
  window.addEventListener('keydown', (event) => {
    setTimeout(() => watch.keys.push({key: event.key, prevented: event.defaultPrevented}), 0);
  });
})();
"""


class Failure(Exception):
    pass


class Browser:
    """Chromium with the DevTools protocol on its pipes (fd 3 in, fd 4 out), one page attached."""

    def __init__(self, renderer):
        self.profile = tempfile.mkdtemp(prefix='cubewalk-chromium-')
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()

        def child_fds():
            high_in, high_out = os.dup(to_browser_read), os.dup(from_browser_write)
            os.dup2(high_in, 3)
            os.dup2(high_out, 4)

        command = ['chromium', '--headless', '--no-sandbox', '--user-data-dir=' + self.profile,
                   '--remote-debugging-pipe', '--disable-background-networking',
                   '--disable-component-update', '--disable-sync', '--no-first-run',
                   '--disable-quic', '--disable-extensions', '--mute-audio',
                   '--force-color-profile=srgb', '--window-size=1024,768',
                   *RENDERERS[renderer], 'about:blank']
        self.process = subprocess.Popen(command, pass_fds=(3, 4, to_browser_read, from_browser_write),
                                        preexec_fn=child_fds, start_new_session=True,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.next_id = 0
        self.replies = {}
        self.events = []
        self.lock = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()
        try:
            target = self.send('Target.createTarget', {'url': 'about:blank'})['targetId']
            self.session = self.send('Target.attachToTarget',
                                     {'targetId': target, 'flatten': True})['sessionId']
        except (Failure, OSError):
            self.close()
            raise Failure('Chromium did not answer on its DevTools pipe')

    def _read(self):
        buffer = b''
        while True:
            chunk = os.read(self.from_browser, 1 << 16)
            if not chunk:
                break
            buffer += chunk
            while b'\0' in buffer:
                message, buffer = buffer.split(b'\0', 1)
                message = json.loads(message)
                with self.lock:
                    if 'id' in message:
                        self.replies[message['id']] = message
                    else:
                        self.events.append(message)
                    self.lock.notify_all()

    def send(self, method, params=None, session=True, timeout=30):
        with self.lock:
            self.next_id += 1
            message_id = self.next_id
        message = {'id': message_id, 'method': method, 'params': params or {}}
        if session and hasattr(self, 'session'):
            message['sessionId'] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b'\0')
        with self.lock:
            if not self.lock.wait_for(lambda: message_id in self.replies, timeout):
                raise Failure(f'no answer to {method} in {timeout} s')
            reply = self.replies.pop(message_id)
        if 'error' in reply:
            raise Failure(f'{method}: {reply["error"]}')
        return reply['result']

    def wait_event(self, method, timeout=30):
        with self.lock:
            if not self.lock.wait_for(lambda: any(e['method'] == method for e in self.events),
                                      timeout):
                raise Failure(f'no {method} in {timeout} s')

    def evaluate(self, expression):
        result = self.send('Runtime.evaluate', {'expression': expression, 'returnByValue': True})
        if 'exceptionDetails' in result:
            raise Failure(f'evaluating {expression}: {result["exceptionDetails"]}')
        return result['result'].get('value')

    def console(self):
        """Everything the page said: console calls, exceptions, and warnings or errors logged."""
        said = []
        with self.lock:
            for event in self.events:
                method, params = event['method'], event.get('params', {})
                if method == 'Runtime.consoleAPICalled':
                    said.append(f'console.{params["type"]}: ' + ' '.join(
                        str(a.get('value', a.get('description'))) for a in params['args']))
                elif method == 'Runtime.exceptionThrown':
                    said.append('exception: ' + json.dumps(params['exceptionDetails']))
                elif method == 'Log.entryAdded' and params['entry']['level'] in ('warning',
                                                                                 'error'):
                    said.append(f'{params["entry"]["level"]}: {params["entry"]["text"]}')
        return said

    def close(self):
        # Asked to close, the browser ends its helpers and cleans up after itself; a signal to
        # its process group is the fallback.
        try:
            os.write(self.to_browser,
                     json.dumps({'id': 0, 'method': 'Browser.close'}).encode() + b'\0')
        except OSError:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGTERM)
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        # The browser's helpers are in its process group; wait until the last has gone.
        for _ in range(100):
            try:
                os.killpg(self.process.pid, 0)
            except ProcessLookupError:
                break
            time.sleep(0.1)
        os.close(self.to_browser)
        os.close(self.from_browser)
        shutil.rmtree(self.profile, ignore_errors=True)


def rgb_of_png(png):
    """The pixels of a PNG as bytes of r, g, b, through ImageMagick."""
    return subprocess.run(['convert', 'png:-', '-depth', '8', 'rgb:-'], input=png,
                          capture_output=True, check=True).stdout


def share_within(a, b, tolerance=TOLERANCE):
    if len(a) != len(b):
        raise Failure(f'pictures of different sizes: {len(a)} and {len(b)} bytes')
    pixels = len(a) // 3
    within = sum(1 for i in range(0, len(a), 3)
                 if abs(a[i] - b[i]) <= tolerance and abs(a[i + 1] - b[i + 1]) <= tolerance
                 and abs(a[i + 2] - b[i + 2]) <= tolerance)
    return within / pixels


class Page:
    def __init__(self, browser, url, second):
        self.browser = browser
        for domain in ('Page', 'Runtime', 'Log'):
            browser.send(domain + '.enable')
        pinned = datetime.datetime.fromisoformat(second).replace(tzinfo=datetime.timezone.utc)
        browser.send('Page.addScriptToEvaluateOnNewDocument',
                     {'source': WATCH % (int(pinned.timestamp()) * 1000)})
        browser.send('Page.navigate', {'url': url})
        browser.wait_event('Page.loadEventFired')
        self.wait_frames(20)

    def frames(self):
        return self.browser.evaluate('__watch.frames.length')

    def wait_frames(self, count, timeout=20):
        target = self.frames() + count
        deadline = time.monotonic() + timeout
        while self.frames() < target:
            if time.monotonic() > deadline:
                raise Failure(f'fewer than {count} frames drawn in {timeout} s')
            time.sleep(0.05)

    def picture(self):
        box = self.browser.evaluate(
            'JSON.stringify(document.getElementById("canvas").getBoundingClientRect())')
        box = json.loads(box)
        shot = self.browser.send('Page.captureScreenshot', {
            'format': 'png', 'clip': {'x': box['x'], 'y': box['y'], 'width': box['width'],
                                      'height': box['height'], 'scale': 1}})
        return base64.b64decode(shot['data'])

    def wait_until(self, expression, timeout=10):
        deadline = time.monotonic() + timeout
        while not self.browser.evaluate(expression):
            if time.monotonic() > deadline:
                raise Failure(f'still not true after {timeout} s: {expression}')
            time.sleep(0.05)

    def key(self, key, code, virtual_key, text=None, then_frames=3):
        for kind in ('keyDown', 'keyUp'):
            params = {'type': kind if text or kind == 'keyUp' else 'rawKeyDown', 'key': key,
                      'code': code, 'windowsVirtualKeyCode': virtual_key}
            if text and kind == 'keyDown':
                params['text'] = text
            self.browser.send('Input.dispatchKeyEvent', params)
        self.wait_frames(then_frames)

    def letter(self, letter):
        self.key(letter, 'Key' + letter.upper(), ord(letter.upper()), letter)


def check(condition, message):
    if not condition:
        raise Failure(message)
    print('  ok  ' + message)


def serve(site):
    handler = functools.partial(page_server.Handler, directory=site)
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def run_checks(page, desktop_png):
    browser = page.browser
    start = rgb_of_png(page.picture())
    desktop = rgb_of_png(open(desktop_png, 'rb').read())
    matching = share_within(start, desktop)
    print(f'  {matching * 100:.2f} % of the pixels within {TOLERANCE} levels of the desktop')
    check(matching >= MATCHING_SHARE, 'the page draws the desktop picture of the same second')

    for _ in range(WALK_STEPS):
        page.letter('w')
    walked = share_within(rgb_of_png(page.picture()), start)
    check(walked < WALKED_SHARE, f'w walks: {(1 - walked) * 100:.0f} % of the pixels change')
    for _ in range(WALK_STEPS):
        page.letter('s')
    check(share_within(rgb_of_png(page.picture()), start) >= SAME_SHARE,
          's walks back: the picture is the start picture again')

    page.letter('x')
    page.key('F1', 'F1', 112)
    page.key('ArrowUp', 'ArrowUp', 38)
    browser.send('Input.dispatchMouseEvent', {'type': 'mouseMoved', 'x': 300, 'y': 200})
    for kind in ('mousePressed', 'mouseReleased'):
        browser.send('Input.dispatchMouseEvent', {'type': kind, 'x': 300, 'y': 200,
                                                  'button': 'left', 'clickCount': 1})
    page.wait_frames(3)
    check(share_within(rgb_of_png(page.picture()), start) >= SAME_SHARE,
          'other keys and the pointer change nothing')

    page.key('F11', 'F11', 122)
    page.wait_until('document.fullscreenElement !== null && canvas.width !== 640')
    page.wait_frames(3)
    size = browser.evaluate('[document.fullscreenElement === canvas, canvas.width, canvas.height,'
                            ' innerWidth, innerHeight]')
    check(size[0] and size[1:3] == size[3:5] and size[1:3] != [WIDTH, HEIGHT],
          f'F11 makes the canvas fullscreen ({size[1]} by {size[2]})')
    page.key('F11', 'F11', 122)
    page.wait_until('document.fullscreenElement === null && canvas.width === 640')
    page.wait_frames(3)
    size = browser.evaluate('[document.fullscreenElement === null, canvas.width, canvas.height]')
    check(size == [True, WIDTH, HEIGHT], 'F11 again brings the canvas back to 640 by 480')
    check(share_within(rgb_of_png(page.picture()), start) >= SAME_SHARE,
          'and the picture is the start picture again')
    keys = browser.evaluate('__watch.keys')
    check(all(k['prevented'] == (k['key'] != 'F1') for k in keys),
          "the browser's own action is prevented for the keys but its function keys, F11 aside")

    page.key('Escape', 'Escape', 27, then_frames=0)
    ended = browser.evaluate('[document.body.dataset.exitStatus,'
                             ' document.getElementById("status").textContent]')
    check(ended[0] == '0' and 'exit status 0' in ended[1],
          f'Esc ends the program and the page says so: "{ended[1]}"')
    frames = page.frames()
    time.sleep(0.3)
    check(page.frames() == frames, 'no frame is drawn after Esc')
    before = rgb_of_png(page.picture())
    for _ in range(3):
        for kind in ('keyDown', 'keyUp'):
            browser.send('Input.dispatchKeyEvent', {'type': kind, 'key': 'w', 'code': 'KeyW',
                                                    'windowsVirtualKeyCode': 87, 'text': 'w'})
    time.sleep(0.3)
    after = browser.evaluate('__watch.keys.slice(-3)')
    check(page.frames() == frames and share_within(rgb_of_png(page.picture()), before) == 1.0
          and len(after) == 3 and not any(k['prevented'] for k in after),
          'keys after Esc do nothing, and the browser has them back')


def check_esc_in_fullscreen(page):
    """Esc while fullscreen: the program ends there too, and the page gets its layout back."""
    page.browser.send('Page.reload')
    page.wait_until('window.__watch && __watch.frames.length > 5')
    page.key('F11', 'F11', 122)
    page.wait_until('document.fullscreenElement !== null && canvas.width !== 640')
    page.key('Escape', 'Escape', 27, then_frames=0)
    page.wait_until('document.fullscreenElement === null')
    state = page.browser.evaluate('[document.body.dataset.exitStatus, canvas.clientWidth,'
                                  ' canvas.clientHeight]')
    check(state == ['0', WIDTH, HEIGHT],
          f'Esc in fullscreen ends the program and leaves a 640 by 480 canvas ({state})')


def measure(page, samples):
    """In ms, from the watched frames: navigation to the end of the first frame's drawing, and
    the medians of the frame period (clear to clear) and of drawing (clear to the return of the
    frame's draw call, the page's share; the GPU process draws on beside it)."""
    browser = page.browser
    page.wait_frames(samples + 1)
    # One read, so that each frame's clear is paired with its own draw's end.
    watched = browser.evaluate(
        '(() => { const n = __watch.drawEnds.length;'
        f' return [__watch.frames.slice(n - {samples + 1}, n), __watch.drawEnds.slice(-{samples + 1}),'
        ' __watch.drawEnds[0], performance.getEntriesByType("navigation")[0].loadEventEnd]; })()')
    frames, ends, first, loaded = watched
    periods = sorted(b - a for a, b in zip(frames, frames[1:]))
    draws = sorted(e - f for f, e in zip(frames, ends))
    return {'first_frame_ms': first, 'loaded_ms': loaded, 'period_ms': periods[len(periods) // 2],
            'draw_ms': draws[len(draws) // 2]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('site')
    parser.add_argument('desktop_png', nargs='?')
    parser.add_argument('--renderer', choices=RENDERERS, default='swiftshader')
    parser.add_argument('--measure', action='store_true')
    parser.add_argument('--second', default='2026-01-01 00:00:00')
    parser.add_argument('--screenshot')
    args = parser.parse_args()

    server = serve(args.site)
    try:
        browser = Browser(args.renderer)
    except Failure as failure:
        server.shutdown()
        print(f'FAILED ({args.renderer}): {failure}', file=sys.stderr)
        return 1
    try:
        page = Page(browser, f'http://127.0.0.1:{server.server_address[1]}/index.html',
                    args.second)
        if args.screenshot:
            shot = browser.send('Page.captureScreenshot', {'format': 'png'})
            with open(args.screenshot, 'wb') as out:
                out.write(base64.b64decode(shot['data']))
        if args.measure:
            print(json.dumps(measure(page, 200)))
        else:
            print(f'browser end to end, {args.renderer}:')
            run_checks(page, args.desktop_png)
            check_esc_in_fullscreen(page)
        said = browser.console()
        check(not said, 'the console stays clean' + ''.join('\n      ' + s for s in said))
    except Failure as failure:
        print(f'FAILED ({args.renderer}): {failure}', file=sys.stderr)
        for line in browser.console():
            print('  console: ' + line, file=sys.stderr)
        return 1
    finally:
        browser.close()
        server.shutdown()
    return 0


if __name__ == '__main__':
    sys.exit(main())

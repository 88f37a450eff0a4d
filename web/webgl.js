// The WebGL back end of cubewalk's page: one context on the page's canvas, one shader program
// with exponential fog, and the three operations the fixed-function layer (fixed_function.cc)
// asks for: a clear, a viewport and one draw of a batch of clip-space triangles.
//
// The drawing is done by a painter (painter.js, a script of the site's), which the page's side here
// talks to in messages. Where the browser has WebGL in workers, the painter runs in a worker of
// its own, on the canvas handed over to it: making a WebGL context waits on the browser's GPU
// process (tens of milliseconds on a GPU, up to a second on a software renderer), and so do a
// shader program's status and a drawing buffer made anew, and in a worker those waits hold up
// nothing on the page: not its first paint, not a key. Where it has not, the painter runs in the
// page.
//
// A mesh the layer places whole (the cubes, while they stand in front of the eye) is drawn as
// instances where the painter can (ANGLE_instanced_arrays, in WebGL 1 nearly everywhere): the
// frame carries its corners once and a modelview and a colour for each placing, and the painter's
// vertex shader does what the layer does on the CPU for the rest. Walking changes only those.
//
// The GL state the program sets lives in the layer and is sent with every draw, and the viewport
// is kept by the painter, so a context the browser takes away (a GPU reset, a phone reclaiming
// memory) and gives back is made whole again from what is kept, without the program knowing.
//
// A frame the toolkit presents is kept as it is given (its clears, viewports and draws with their
// vertices and state) and sent to the painter once it is complete, unless it is word for word the
// frame on the screen: then the page sends nothing, and the browser goes on showing the picture
// it has. A new size of the drawing buffer, a viewport set between frames or a context made anew
// leave no frame on the screen to match.
//
// Where the painter runs in a worker that has animation frames of its own, it also says when the
// browser can take the next frame (painter.js), and the toolkit draws then, instead of asking the
// browser for animation frames on the page's main thread: each such frame costs that thread the
// browser's rendering of the page, which shows nothing new when the picture is drawn elsewhere.
mergeInto(LibraryManager.library, {
  $WebGL: {
    painter: null, // the painter of the canvas drawn on (see take)
    failure: null, // what failed in making the context or the shader program, or null
    lost: false,
    size: [0, 0, 1, 1], // the drawing buffer's size and the window's, as last sent
    // Set by the toolkit: whether a frame may be drawn now, what to do with one held, and what to
    // do when the context is lost and when it is given back (with what failed then, or null).
    presenting: false,
    instancing: false, // whether the painter draws instances
    // Whether the painter paces the frames (see nextFrame), whether the frame last given (or its
    // repeat) waits to be shown, and the toolkit's callback for when it has been.
    paced: false,
    showing: false,
    onShown: null,
    onFrameHeld: function () {},
    onLost: function () {},
    onRestored: function () {},
    // The frame being given and the one on the screen, as 32-bit words: the drawing buffer's size,
    // then each call (clear 1, viewport 2, draw 3, placings 4) and its arguments. Floats are kept
    // as WebGL gets them (single precision), so that equal words are equal calls.
    frame: null,
    length: 0,
    shown: null,
    shownLength: 0,

    // The painter of `canvas` (painter.js), made the first time: in a worker, where the browser
    // offers that, unless `inPage`. It is kept with the canvas, whose context the next program on
    // it shares. None of a program's functions may stay with the canvas once the next program has
    // taken it: any one of them holds the whole program, its memory too, which would outlive its
    // end for as long as the page. The canvas keeps the worker, or the painter the page's own
    // script made, outside the program; each program puts in place of the last one's how it talks
    // to the painter and who hears the answers.
    take: function (canvas, inPage) {
      var painter = canvas.cubewalkPainter;
      if (!painter) {
        painter = canvas.cubewalkPainter = {};
        if (!inPage && canvas.transferControlToOffscreen && window.Worker) {
          painter.worker = new Worker('painter.js');
          var offscreen = canvas.transferControlToOffscreen();
          painter.worker.postMessage({canvas: offscreen}, [offscreen]);
        } else {
          painter.paint = cubewalkPainterInPage(canvas, painter);
        }
      }
      var worker = painter.worker;
      if (worker) {
        worker.onmessage = function (event) {
          WebGL.receive(event.data);
        };
        painter.post = function (message, transfer) {
          worker.postMessage(message, transfer || []);
        };
      } else {
        painter.answer = WebGL.receive;
        painter.post = painter.paint;
      }
      WebGL.painter = painter;
    },
    // Before the program runs: the context and the shader program for its window are made on
    // `canvas`, and the program waits for them. They are made at the size `sizeBuffer` gives,
    // which needs the page laid out: once the browser has laid it out (a size observer's first
    // report), rather than at once, which would make it lay the page out while it is read.
    prepare: function (canvas, sizeBuffer) {
      addRunDependency('painter');
      WebGL.take(canvas, false);
      var observer = new ResizeObserver(function () {
        observer.disconnect();
        sizeBuffer();
        WebGL.painter.post({make: true});
      });
      observer.observe(canvas);
    },
    receive: function (message) {
      if ('made' in message) {
        var painter = WebGL.painter;
        if (!message.context && painter.worker) {
          // No WebGL in the browser's workers: the page draws, on a canvas of its own in the same
          // place, since this one was handed to the worker.
          painter.worker.terminate();
          var canvas = Module['canvas'],
            fresh = canvas.cloneNode();
          canvas.replaceWith(fresh);
          Module['canvas'] = fresh;
          WebGL.take(fresh, true);
          WebGL.painter.post({size: WebGL.size, make: true});
          return;
        }
        WebGL.failure = message.made;
        WebGL.paced = message.paced;
        WebGL.instancing = message.instancing;
        removeRunDependency('painter');
      } else if (message.shown) {
        WebGL.frameShown();
      } else if (message.lost) {
        WebGL.lost = true;
        // The frame on its way may never be shown: the toolkit is not kept waiting for it.
        WebGL.frameShown();
        WebGL.onLost();
      } else {
        WebGL.lost = false;
        WebGL.shownLength = 0;
        WebGL.instancing = message.instancing;
        WebGL.frameShown();
        WebGL.onRestored(message.restored);
      }
    },
    // Calls `callback` once the browser can take the next frame: at its next animation frame, or,
    // where the painter paces, as soon as no frame of the page's waits to be shown.
    nextFrame: function (callback) {
      if (!WebGL.paced) {
        requestAnimationFrame(callback);
        return;
      }
      WebGL.onShown = callback;
      if (!WebGL.showing) queueMicrotask(WebGL.frameShown);
    },
    frameShown: function () {
      WebGL.showing = false;
      var callback = WebGL.onShown;
      WebGL.onShown = null;
      if (callback) callback();
    },
    // The drawing buffer's size and the window's (in the program's pixels).
    resize: function (bufferWidth, bufferHeight, windowWidth, windowHeight) {
      var size = [bufferWidth, bufferHeight, windowWidth, windowHeight];
      if (String(size) === String(WebGL.size)) return;
      WebGL.size = size;
      WebGL.shownLength = 0;
      WebGL.painter.post({size: size});
    },
    // Lets go of the shader program for a program to come on the canvas; or, ended by the page for
    // a canvas of its own (`done`), of the painter itself.
    release: function (done) {
      var painter = WebGL.painter;
      painter.post({release: true});
      if (done && painter.worker) painter.worker.terminate();
    },

    // Room for `count` more words in the frame being given.
    reserve: function (count) {
      var frame = WebGL.frame || new Uint32Array(0);
      if (WebGL.length + count <= frame.length) return;
      var grown = new Uint32Array(Math.max(2 * frame.length, WebGL.length + count));
      grown.set(frame.subarray(0, WebGL.length));
      WebGL.frame = grown;
    },
    record: function (words) {
      WebGL.reserve(words.length);
      WebGL.frame.set(words, WebGL.length);
      WebGL.length += words.length;
    },
    // The toolkit starts a frame to present.
    begin: function () {
      WebGL.length = 0;
      WebGL.record(WebGL.size.slice(0, 2));
    },
    // The frame is complete: it is drawn, or, where it repeats the frame on the screen, nothing
    // is. Returns whether it was drawn.
    present: function () {
      var frame = WebGL.frame,
        shown = WebGL.shown,
        length = WebGL.length;
      var same = length === WebGL.shownLength;
      for (var i = 0; same && i < length; ++i) same = frame[i] === shown[i];
      // The painter that paces is told of a repeat too, to say when the next frame is due.
      WebGL.showing = WebGL.paced;
      if (same) {
        if (WebGL.paced) WebGL.painter.post({next: true});
        return false;
      }
      var sent = frame.slice(0, length);
      WebGL.painter.post({frame: sent}, [sent.buffer]);
      WebGL.shown = frame;
      WebGL.shownLength = length;
      WebGL.frame = shown;
      return true;
    },
  },

  // A frame is drawn only while the toolkit presents one (once per frame the browser shows) and
  // the context is there; one asked for at another time is held for the next.
  WebGLFrameWanted__deps: ['$WebGL'],
  WebGLFrameWanted: function () {
    if (WebGL.presenting && !WebGL.lost) return 1;
    WebGL.onFrameHeld();
    return 0;
  },
  WebGLClear__deps: ['$WebGL'],
  WebGLClear: function (mask, red, green, blue, alpha, depth) {
    WebGL.record([1, mask, 0, 0, 0, 0, 0]);
    new Float32Array(WebGL.frame.buffer, (WebGL.length - 5) * 4, 5).set([
      red,
      green,
      blue,
      alpha,
      depth,
    ]);
  },
  // Between frames (a reshape) the viewport is set at once; in a frame, in its place among the
  // frame's calls.
  WebGLViewport__deps: ['$WebGL'],
  WebGLViewport: function (x, y, width, height) {
    if (WebGL.presenting) {
      WebGL.record([2, x, y, width, height]);
      return;
    }
    WebGL.shownLength = 0;
    WebGL.painter.post({viewport: [x, y, width, height]});
  },
  WebGLDraw__deps: ['$WebGL'],
  WebGLDraw: function (vertices, count, state) {
    WebGL.record([3, count]);
    WebGL.reserve(11 + count * 9);
    WebGL.frame.set(HEAPU32.subarray(state >> 2, (state >> 2) + 11), WebGL.length);
    WebGL.frame.set(
      HEAPU32.subarray(vertices >> 2, (vertices >> 2) + count * 9),
      WebGL.length + 11,
    );
    WebGL.length += 11 + count * 9;
  },
  WebGLInstancing__deps: ['$WebGL'],
  WebGLInstancing: function () {
    return WebGL.instancing ? 1 : 0;
  },
  // Kept as: 4, the corners' count, the placings' count, then the draw's state (11 words), the
  // projection (16), the corners (3 each) and the placings (20 each).
  WebGLDrawInstances__deps: ['$WebGL'],
  WebGLDrawInstances: function (corners, cornerCount, instances, count, projection, state) {
    WebGL.record([4, cornerCount, count]);
    var words = 11 + 16 + cornerCount * 3 + count * 20,
      at = WebGL.length,
      frame;
    WebGL.reserve(words);
    frame = WebGL.frame;
    frame.set(HEAPU32.subarray(state >> 2, (state >> 2) + 11), at);
    frame.set(HEAPU32.subarray(projection >> 2, (projection >> 2) + 16), at + 11);
    frame.set(HEAPU32.subarray(corners >> 2, (corners >> 2) + cornerCount * 3), at + 27);
    frame.set(
      HEAPU32.subarray(instances >> 2, (instances >> 2) + count * 20),
      at + 27 + cornerCount * 3,
    );
    WebGL.length += words;
  },
});

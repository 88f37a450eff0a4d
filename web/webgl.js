// The WebGL back end of cubewalk's page: one context on the page's canvas, one shader program
// with exponential fog, and the three operations the fixed-function layer (fixed_function.cc)
// asks for: a clear, a viewport and one draw of a batch of clip-space triangles.
//
// The drawing is done by a painter (WebGLPainter), which the page's side here talks to in
// messages. Where the browser has WebGL in workers, the painter runs in a worker of its own, on
// the canvas handed over to it: making a WebGL context waits on the browser's GPU process (tens
// of milliseconds on a GPU, up to a second on a software renderer), and so do a shader program's
// status and a drawing buffer made anew, and in a worker those waits hold up nothing on the
// page: not its first paint, not a key. Where it has not, the painter runs in the page.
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
mergeInto(LibraryManager.library, {
  // The painter on `canvas` (an OffscreenCanvas in a worker, or the page's canvas): it is given
  // messages (the function it returns) and answers through `send`. A message may carry, in this
  // order: the drawing buffer's `size` and the window's (in the program's pixels) as [buffer
  // width, height, window width, height]; `make`, to make the context and the shader program
  // (answered {made: what failed, or null; context: whether there is one}); a `viewport` set
  // between frames; a `frame` to draw; `release`, to let go of the shader program for a program
  // to come. It answers {lost} when the browser takes the context away and {restored: what
  // failed, or null} when it gives it back and the shader program is made again.
  // Its source is also the worker's: it refers to nothing outside itself.
  $WebGLPainter: function (canvas, send) {
    var gl = null,
      built = false,
      fogDensity = null,
      fogColor = null,
      program = null,
      buffer = null,
      windowWidth = 1,
      windowHeight = 1,
      viewport = [0, 0, 1, 1]; // as the program last set it, in its pixels

    // The viewport scaled from the window to the drawing buffer's real size, which a browser may
    // cap below the canvas's.
    var applyViewport = function () {
      if (!gl) return;
      var sx = gl.drawingBufferWidth / windowWidth,
        sy = gl.drawingBufferHeight / windowHeight;
      gl.viewport(
        Math.round(viewport[0] * sx),
        Math.round(viewport[1] * sy),
        Math.round(viewport[2] * sx),
        Math.round(viewport[3] * sy),
      );
    };
    // Makes the shader program and the vertex buffer in the context: at the start, and again
    // when a lost context comes back without them. Returns what failed, in words, or null.
    var build = function () {
      var vertexShader =
        'attribute vec4 position; attribute vec4 color;' +
        'attribute float eyeDistance; varying vec4 vColor; varying float vEyeDistance;' +
        'void main() { gl_Position = position; vColor = color; vEyeDistance = eyeDistance; }';
      // Exponential fog, from the eye distance interpolated between the vertices.
      var fragmentShader =
        '#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp float;\n#else\n' +
        'precision mediump float;\n#endif\n' +
        'uniform float fogDensity; uniform vec3 fogColor;' +
        'varying vec4 vColor; varying float vEyeDistance;' +
        'void main() { float f = clamp(exp(-fogDensity * vEyeDistance), 0.0, 1.0);' +
        'gl_FragColor = vec4(mix(fogColor, vColor.rgb, f), vColor.a); }';
      program = gl.createProgram();
      var stages = [
        ['vertex', gl.VERTEX_SHADER, vertexShader],
        ['fragment', gl.FRAGMENT_SHADER, fragmentShader],
      ];
      var shaders = stages.map(function (stage) {
        var shader = gl.createShader(stage[1]);
        gl.shaderSource(shader, stage[2]);
        gl.compileShader(shader);
        gl.attachShader(program, shader);
        return shader;
      });
      ['position', 'color', 'eyeDistance'].forEach(function (name, index) {
        gl.bindAttribLocation(program, index, name);
        gl.enableVertexAttribArray(index);
      });
      gl.linkProgram(program);
      // Each status asked waits on the GPU: the shaders' only where the program did not link.
      var failure = null;
      if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
        for (var i = 0; i < stages.length && !failure; ++i) {
          if (!gl.getShaderParameter(shaders[i], gl.COMPILE_STATUS)) {
            failure =
              'the ' +
              stages[i][0] +
              ' shader did not compile: ' +
              (gl.getShaderInfoLog(shaders[i]) || '(no log)').trim();
          }
        }
        failure =
          failure ||
          'the shader program did not link: ' +
            (gl.getProgramInfoLog(program) || '(no log)').trim();
      }
      // Gone with the program, when it goes.
      shaders.forEach(function (shader) {
        gl.deleteShader(shader);
      });
      if (failure) return failure;
      gl.useProgram(program);
      fogDensity = gl.getUniformLocation(program, 'fogDensity');
      fogColor = gl.getUniformLocation(program, 'fogColor');
      buffer = gl.createBuffer();
      gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
      var stride = 36; // a WebGLVertex
      gl.vertexAttribPointer(0, 4, gl.FLOAT, false, stride, 0);
      gl.vertexAttribPointer(1, 4, gl.FLOAT, false, stride, 16);
      gl.vertexAttribPointer(2, 1, gl.FLOAT, false, stride, 32);
      built = true;
      applyViewport();
      return null;
    };
    // A draw as kept in the frame: at `at`, the 11 words of its state, then its vertices.
    var draw = function (words, at, count) {
      var state = new Uint32Array(words.buffer, at * 4, 11);
      state[0] ? gl.enable(gl.BLEND) : gl.disable(gl.BLEND);
      state[1] ? gl.enable(gl.DEPTH_TEST) : gl.disable(gl.DEPTH_TEST);
      gl.depthFunc(state[2]);
      gl.blendFunc(state[3], state[4]);
      gl.uniform1f(fogDensity, state[5] ? words[at + 6] : 0);
      gl.uniform3f(fogColor, words[at + 7], words[at + 8], words[at + 9]);
      gl.bufferData(gl.ARRAY_BUFFER, words.subarray(at + 11, at + 11 + count * 9), gl.STREAM_DRAW);
      gl.drawArrays(gl.TRIANGLES, 0, count);
    };
    // A frame: the drawing buffer's size, then each call (clear 1, viewport 2, draw 3) and its
    // arguments, as 32-bit words.
    var paint = function (frame) {
      var floats = new Float32Array(frame.buffer);
      for (var at = 2; at < frame.length;) {
        switch (frame[at]) {
          case 1:
            gl.clearColor(floats[at + 2], floats[at + 3], floats[at + 4], floats[at + 5]);
            gl.clearDepth(floats[at + 6]);
            gl.clear(frame[at + 1]);
            at += 7;
            break;
          case 2:
            viewport = Array.from(frame.subarray(at + 1, at + 5), function (word) {
              return word | 0;
            });
            applyViewport();
            at += 5;
            break;
          default:
            draw(floats, at + 2, frame[at + 1]);
            at += 13 + 9 * frame[at + 1];
        }
      }
    };

    // A lost context is given back only if the page says it wants it (preventDefault).
    canvas.addEventListener('webglcontextlost', function (event) {
      event.preventDefault();
      send({lost: true});
    });
    canvas.addEventListener('webglcontextrestored', function () {
      send({restored: built ? build() : null});
    });
    return function (message) {
      var size = message.size;
      if (size) {
        // Each width or height given makes the buffer anew (a wait on the GPU): only a new one.
        if (canvas.width !== size[0]) canvas.width = size[0];
        if (canvas.height !== size[1]) canvas.height = size[1];
        windowWidth = size[2];
        windowHeight = size[3];
        applyViewport();
      }
      if (message.make) {
        // The program's window asks for a depth buffer; a program that asks for none does not
        // use it either. The next program on the canvas has the same context (Firefox refuses
        // to give a worker's canvas its context again).
        gl =
          gl ||
          canvas.getContext('webgl', {
            alpha: false,
            depth: true,
            stencil: false,
            antialias: false,
          });
        send({made: gl ? build() : 'WebGL is not available in this browser', context: !!gl});
      }
      if (message.viewport) {
        viewport = message.viewport;
        applyViewport();
      }
      if (message.frame && built && !gl.isContextLost()) paint(message.frame);
      if (message.release && built) {
        built = false;
        gl.deleteProgram(program);
        gl.deleteBuffer(buffer);
      }
    };
  },

  $WebGL__deps: ['$WebGLPainter'],
  $WebGL: {
    painter: null, // the painter of the canvas drawn on (see take)
    failure: null, // what failed in making the context or the shader program, or null
    lost: false,
    size: [0, 0, 1, 1], // the drawing buffer's size and the window's, as last sent
    // Set by the toolkit: whether a frame may be drawn now, what to do with one held, and what to
    // do when the context is lost and when it is given back (with what failed then, or null).
    presenting: false,
    onFrameHeld: function () {},
    onLost: function () {},
    onRestored: function () {},
    // The frame being given and the one on the screen, as 32-bit words: the drawing buffer's size,
    // then each call (clear 1, viewport 2, draw 3) and its arguments. Floats are kept as WebGL gets
    // them (single precision), so that equal words are equal calls.
    frame: null,
    length: 0,
    shown: null,
    shownLength: 0,

    // The painter of `canvas`, made the first time: in a worker, where the browser offers that,
    // unless `inPage`. It is kept with the canvas, whose context the next program on it shares.
    // None of a program's functions may stay with the canvas once the next program has taken it:
    // any one of them holds the whole program, its memory too, which would outlive its end for as
    // long as the page. The canvas keeps the worker, or a painter in the page made from source as
    // the worker's is, outside the program; each program puts in place of the last one's how it
    // talks to the painter and who hears the answers.
    take: function (canvas, inPage) {
      var painter = canvas.cubewalkPainter;
      if (!painter) {
        painter = canvas.cubewalkPainter = {};
        if (!inPage && canvas.transferControlToOffscreen && window.Worker) {
          var source =
            'onmessage=function(e){var paint=(' +
            WebGLPainter +
            ')(e.data.canvas,postMessage);onmessage=function(e){paint(e.data)}}';
          painter.worker = new Worker(
            URL.createObjectURL(new Blob([source], {type: 'text/javascript'})),
          );
          var offscreen = canvas.transferControlToOffscreen();
          painter.worker.postMessage({canvas: offscreen}, [offscreen]);
        } else {
          // Answered in a task of its own, as from a worker: not inside the size observer's
          // report that asks for the context, where the program's start would lay the page out
          // again.
          painter.paint = new Function(
            'canvas',
            'painter',
            'return (' +
              WebGLPainter +
              ')(canvas,function(m){setTimeout(function(){painter.answer(m)},0)})',
          )(canvas, painter);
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
        removeRunDependency('painter');
      } else if (message.lost) {
        WebGL.lost = true;
        WebGL.onLost();
      } else {
        WebGL.lost = false;
        WebGL.shownLength = 0;
        WebGL.onRestored(message.restored);
      }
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
      if (same) return false;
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
});
